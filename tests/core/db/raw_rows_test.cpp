// The rows kept from one read to the next: each row's bytes stay in one piece and in place while
// more are appended, across the blocks' ends, and rows joined from another reader follow in order.
#include "core/db/raw_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Row i: i % 7 pieces of a size that grows with i, the first rows empty or a byte long, one row
// larger than any block.
std::string rowBytes(int i)
{
    const std::size_t size = i == 500 ? 3 * 1024 * 1024 : std::size_t(i % 7) * std::size_t(1 + i * 13 % 5000);
    std::string out(size, '\0');
    for (std::size_t k = 0; k < size; ++k)
        out[k] = char('a' + (i + k) % 26);
    return out;
}

void appendRow(RawRows &rows, const std::string &bytes)
{
    rows.begin();
    // In pieces, as a row's columns are appended one by one.
    for (std::size_t at = 0; at < bytes.size(); at += 100)
        rows.append(bytes.data() + at, std::min<std::size_t>(100, bytes.size() - at));
    rows.end();
}

} // namespace

TEST(RawRows, RowsStayWholeAndInPlaceAcrossBlocksAndAJoin)
{
    RawRows first;
    RawRows second;
    std::vector<std::string> expected;
    std::vector<QByteArrayView> seen; // taken as each row ended: must not move afterwards
    for (int i = 0; i < 1200; ++i) {
        RawRows &rows = i < 700 ? first : second;
        expected.push_back(rowBytes(i));
        appendRow(rows, expected.back());
        seen.push_back(rows.at(rows.size() - 1));
    }
    first.join(std::move(second));
    EXPECT_EQ(second.size(), 0);
    // Rows appended after the join follow the joined ones.
    for (int i = 1200; i < 1300; ++i) {
        expected.push_back(rowBytes(i));
        appendRow(first, expected.back());
        seen.push_back(first.at(first.size() - 1));
    }
    ASSERT_EQ(first.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QByteArrayView row = first.at(qsizetype(i));
        ASSERT_EQ(row.size(), qsizetype(expected[i].size())) << i;
        EXPECT_EQ(row, QByteArrayView(expected[i].data(), qsizetype(expected[i].size()))) << i;
        EXPECT_EQ(row.data(), seen[i].data()) << "row " << i << " moved";
    }
}
