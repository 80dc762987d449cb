// The two rebuilds of the Records tab and the knowledge base that grow with the data:
// recordTimelineGroups over 10,000 tasks of one category, each with custom-field values (goal under
// 20 ms), and the knowledge base's list over 10,000 attachments, 5,000 tasks and 2,000 module
// records with its scope, tag chips, search and subtitles (goal under 10 ms per rebuild).
#include "pages/knowledge/knowledge_logic.h"
#include "pages/records/records_logic.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

// A fixed moment that the made-up dates and the timed calls both take as now, so each run sees the
// same ages and the same overdue tasks.
const QDateTime kNow(QDate(2026, 3, 12), QTime(15, 0), Qt::LocalTime);

// Ids run from 1 to count while createdAt steps back 97 seconds a task, so the list is newest
// first. 10,000 tasks reach back about 11 days.
QList<Task> makeTasks(int count, const QString &category)
{
    QList<Task> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        Task t;
        t.id = i + 1;
        t.name = QStringLiteral("任务 %1").arg(i);
        // Each seventh task carries a leading space in its category, so a comparison of the exact
        // text would miss 1,429 of 10,000.
        t.category = i % 7 == 0 ? QStringLiteral(" ") + category : category;
        t.status = i % 5 == 0 ? TaskStatus::done : TaskStatus::progress;
        t.createdAt = kNow.addSecs(-qint64(i) * 97);
        t.assignDate = t.createdAt;
        // Deadlines cycle through 400 hourly steps around kNow: i = 0 gives 200 hours before it, i
        // = 200 kNow itself and i = 399 199 hours after.
        t.deadline = kNow.addSecs(qint64(i % 400 - 200) * 3600);
        if (t.status == TaskStatus::done)
            t.completedAt = t.deadline;
        t.checklist = QStringLiteral("[]");
        tasks.append(t);
    }
    return tasks;
}

void BM_RecordTimelineGroups(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks(10000, QStringLiteral("会议"));
    TaskFieldsMap fields;
    for (const Task &t : tasks) {
        TaskFieldValues v;
        v.insert(QStringLiteral("参会人员"), QStringLiteral("各科室负责人 %1").arg(t.id));
        v.insert(QStringLiteral("会议地点"), QStringLiteral("三楼会议室"));
        if (t.id % 3 == 0)
            v.insert(QStringLiteral("会议类型"), QStringLiteral("例会"));
        // The map is keyed by the task's id as text, not by the number.
        fields.insert(QString::number(t.id), v);
    }
    QSet<qint64> attachments;
    // Ids 1, 4, 7 and so on up to 10000, so 3,334 tasks count as having an attachment.
    for (qint64 id = 1; id <= 10000; id += 3)
        attachments.insert(id);
    for (auto _ : state) {
        auto groups = recordTimelineGroups(tasks, QStringLiteral("会议"), kNow, attachments, {}, fields);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_RecordTimelineGroups)->Unit(benchmark::kMillisecond);

struct KnowledgeData
{
    QList<Attachment> attachments;
    QList<Task> tasks;
    QList<ModuleItem> records;
};

KnowledgeData makeKnowledge()
{
    KnowledgeData d;
    d.tasks = makeTasks(5000, QStringLiteral("任务"));
    for (int i = 0; i < 2000; ++i) {
        ModuleItem m;
        m.id = i + 1;
        m.module = WorkModule(i % 6);
        m.title = QStringLiteral("记录 %1").arg(i);
        d.records.append(m);
    }
    // Tag lists are stored as JSON text. Of these five, two hold 依据 as a whole tag and the last
    // only as part of 政策依据, so a filter by whole tag and one by substring give different counts.
    const QStringList tags = {QStringLiteral("[]"), QStringLiteral("[\"依据\"]"), QStringLiteral("[\"依据\",\"通知\"]"),
        QStringLiteral("[\"会议\"]"), QStringLiteral("[\"政策依据\",\"2026\"]")};
    d.attachments.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        Attachment a;
        // Ids fall as i grows, and createdAt with them, so the highest id is also the newest
        // attachment.
        a.id = 10000 - i;
        a.name = QStringLiteral("附件 %1.pdf").arg(i);
        a.tags = tags[i % tags.size()];
        a.createdAt = kNow.addSecs(-qint64(i) * 60);
        // Owners rotate: a task, a module record, then none. Task ids run past the 5,000 tasks
        // made, so i = 5001 points at the absent task 5002; i = 2002 points at the absent record
        // 2003.
        if (i % 3 == 0)
            a.taskId = (i % 6000) + 1; // some tasks are gone
        else if (i % 3 == 1)
            a.moduleItemId = (i % 2400) + 1; // some records are gone
        d.attachments.append(a);
    }
    return d;
}

void BM_KnowledgeList(benchmark::State &state)
{
    const KnowledgeData d = makeKnowledge();
    const QString filter = state.range(0) == 0 ? QString() : QStringLiteral("依据");
    // The spaces and capitals differ from the names, which end in .pdf, so an exact match would
    // find nothing.
    const QString query = state.range(1) == 0 ? QString() : QStringLiteral(" PDF ");
    for (auto _ : state) {
        auto list = buildKnowledgeList(d.attachments, d.tasks, d.records, filter, query);
        benchmark::DoNotOptimize(list);
    }
}
// The first argument turns on the tag filter and the second the search text: the runs are neither,
// tag only and search only.
BENCHMARK(BM_KnowledgeList)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Asia/Shanghai");
    return benchsupport::run(argc, argv);
}
