#include "platform/DbError.h"

#include <chrono>

DbError::DbError(int number, const QString& text, int outage)
    : std::runtime_error(text.toStdString()), m_number(number), m_text(text), m_outage(outage) {}

namespace OutageNotice {
namespace {
using Clock = std::chrono::steady_clock;
// A moment: long enough for the commands an action runs after its message
// is closed, short enough that the person's next action is told again.
constexpr auto Moment = std::chrono::seconds(1);
int g_outage = 0;
Clock::time_point g_until;
}  // namespace

bool alreadySaid(const DbError& e) {
    if (e.outage() == 0 || e.outage() != g_outage || Clock::now() > g_until) return false;
    g_until = Clock::now() + Moment;
    return true;
}

void said(const DbError& e) {
    if (e.outage() == 0) return;
    g_outage = e.outage();
    g_until = Clock::now() + Moment;
}
}  // namespace OutageNotice
