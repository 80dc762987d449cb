// Data access for tasks and the rows that belong to them, on the one AppDatabase.
#pragma once

class AppDatabase;

class TaskDao
{
public:
    explicit TaskDao(AppDatabase &db)
        : _db(db)
    {
    }

private:
    AppDatabase &_db;
};
