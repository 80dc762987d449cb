// Data access for the file cabinet: the folder tree and the cabinet files, on the one AppDatabase.
#pragma once

class AppDatabase;

class CabinetDao
{
public:
    explicit CabinetDao(AppDatabase &db)
        : _db(db)
    {
    }

private:
    AppDatabase &_db;
};
