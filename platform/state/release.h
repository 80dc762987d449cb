// Letting go of a large value away from the UI thread.
#pragma once

#include <QtCore/qcontainerfwd.h>

#include <memory>
#include <type_traits>

namespace state::detail {

// Drops value on a worker of the background pool. A value of 100,000 rows takes tens of
// milliseconds to free; handed here once nothing on this thread needs it any more, its last
// reference goes there and the UI thread only swapped it.
void releaseOnWorker(std::shared_ptr<void> value);

// Lists of plain records are what grows large; other values are freed where they are.
template<typename T> struct IsRecordList : std::false_type
{
};
template<typename U> struct IsRecordList<QList<U>> : std::bool_constant<!std::is_pointer_v<U>>
{
};

} // namespace state::detail
