#include "core/logic/tasks/checklist_digest.h"

#include "core/models/checklist_item.h"

#include <gtest/gtest.h>

// The streaming reader must see exactly what the full reader sees, for well-formed and odd texts.
TEST(ChecklistDigest, ReadsWhatTheFullReaderReads)
{
    const char *texts[] = {
        "",
        "[]",
        "  [ ]  ",
        "not json",
        "{\"text\":\"a\"}",
        "5",
        "[1, \"x\", null, [\"y\"], {\"text\":\"a\",\"done\":true}]",
        "[{\"text\":\"a\",\"done\":true,\"done\":1}, {\"text\":\"  \",\"done\":true}, {\"done\":true}]",
        "[{\"text\":\"first\",\"text\":\"last\",\"done\":false,\"done\":true}]",
        "[{\"text\":7,\"done\":\"true\"}, {\"text\":true}, {\"text\":null}, {\"text\":-3}]",
        "[{\"text\":1.5}, {\"text\":[1,2]}, {\"text\":{\"a\":1}}]",
        "[{\"id\":\"c1\",\"text\":\"拟稿 "
        "\\\"初稿\\\"\\n\",\"done\":true,\"doneAt\":\"2026-03-01T09:00:00.000\",\"attIds\":[3,4],"
        "\"stage\":\"st1\",\"extra\":{\"text\":\"inner\",\"done\":true}}]",
        "[{\"text\":\"a\",\"done\":{\"x\":true}}, {\"text\":\"b\",\"done\":[true]}]",
        "[{\"text\":\"a\"}] trailing",
        "[{\"text\":\"a\"},]",
        "[[{\"text\":\"nested\"}]]",
    };
    for (const char *raw : texts) {
        const QString text = QString::fromUtf8(raw);
        QList<ChecklistDigestItem> expected;
        for (const ChecklistItem &item : ChecklistItem::listFromJson(text))
            expected.append(ChecklistDigestItem {item.text, item.done});
        EXPECT_EQ(checklistDigest(text), expected) << raw;
        EXPECT_EQ(cachedChecklistDigest(text), expected) << raw;
    }
    EXPECT_TRUE(checklistDigest(std::nullopt).isEmpty());
}
