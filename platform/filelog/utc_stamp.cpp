/*
 * Turns microsecond counts into UTC calendar text. Both forms floor to whole seconds and let
 * civilOf() do the calendar work; UtcStamper keeps the text of its last second and adds fresh
 * milliseconds to it. That cache makes a stamper stateful, so one shared between threads needs a
 * lock.
 */
#include "utc_stamp.h"

#include <chrono>
#include <cstdio>

namespace zuvezuz {

namespace {

    struct Civil {
        int year, month, day, hour, minute, second;
    };

    Civil civilOf(std::int64_t second)
    {
        using namespace std::chrono;
        const sys_seconds t { seconds { second } };
        const sys_days day = floor<days>(t);
        const year_month_day date { day };
        const hh_mm_ss<seconds> time { t - day };
        return { int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())),
            int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count()) };
    }

    // Whole units below zero round towards the past, so that 1969 reads as 1969.
    std::int64_t floorDiv(std::int64_t value, std::int64_t by)
    {
        // Division truncates towards zero: -1 / 1000 gives 0 with remainder -1, so the result is
        // lowered to -1, while -1000 / 1000 stays -1.
        const std::int64_t q = value / by;
        return (value % by != 0 && value < 0) ? q - 1 : q;
    }

} // namespace

void UtcStamper::append(std::string& out, std::int64_t microsecondsSince1970)
{
    const std::int64_t ms = floorDiv(microsecondsSince1970, 1000);
    const std::int64_t second = floorDiv(ms, 1000);
    // The starting value INT64_MIN is out of reach after the two divisions by 1000, so the first
    // call always fills the text.
    if (second != m_second) {
        const Civil c = civilOf(second);
        std::snprintf(m_secondText, sizeof m_secondText, "%04d-%02d-%02dT%02d:%02d:%02d", c.year,
            c.month, c.day, c.hour, c.minute, c.second);
        m_second = second;
    }
    // Never negative: for -1 microsecond, ms and second are both -1, giving -1 + 1000 = 999.
    const int milli = int(ms - second * 1000);
    out.append(m_secondText, 19);
    const char tail[6] = { '.', char('0' + milli / 100), char('0' + milli / 10 % 10),
        char('0' + milli % 10), 'Z', 0 };
    out.append(tail, 5);
}

std::string utcStamp(std::int64_t microsecondsSince1970)
{
    std::string text;
    UtcStamper().append(text, microsecondsSince1970);
    return text;
}

std::string compactUtcStamp(std::int64_t microsecondsSince1970)
{
    const Civil c = civilOf(floorDiv(microsecondsSince1970, 1'000'000));
    char text[20];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour,
        c.minute, c.second);
    return text;
}

} // namespace zuvezuz
