#include "agent/HandedOverJobs.h"

#include <gtest/gtest.h>
#include <map>

using namespace brenvik;

namespace {

using State = CupsJobState::State;

// The jobs handed to CUPS are looked at until they end or their time is over: one message for each
// job that ended canceled or aborted, none for one printed or gone, and a scheduler that does not
// answer keeps them as they are.
TEST(HandedOverJobs, NamesEachJobThatEndedUnprintedOnceWithinItsTime) {
    qint64 now = 1000;
    bool answers = true;
    std::map<int, CupsJobState> states;
    std::vector<std::vector<int>> asked;
    HandedOverJobs jobs(
        [&](const std::vector<int>& ids) -> std::optional<std::vector<CupsJobState>> {
            asked.push_back(ids);
            if (!answers)
                return std::nullopt;
            std::vector<CupsJobState> found;
            for (const int id : ids)
                found.push_back(states[id]);
            return found;
        },
        [&] { return now; });
    jobs.Add("Фактура 1 (queue row 1)", "P1", {11, 12});
    jobs.Add("queue row 2", "P2", {21});
    jobs.Add("queue row 3", "P1", {31});
    jobs.Add("queue row 4", "P1", {41});
    EXPECT_TRUE(jobs.Check().isEmpty());

    states[11] = {State::Completed, {}};
    states[12] = {State::Canceled, "Print job canceled at printer."};
    states[21] = {State::Aborted, {}};
    states[41] = {State::Gone, {}};
    answers = false;
    EXPECT_TRUE(jobs.Check().isEmpty());
    answers = true;
    const QStringList messages = jobs.Check();
    ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    EXPECT_TRUE(
        messages[0].startsWith("CUPS job 12 of Фактура 1 (queue row 1) on printer \"P1\" ended canceled: "
                               "Print job canceled at printer. It is not printed again"))
        << messages[0].toStdString();
    EXPECT_TRUE(
        messages[1].startsWith("CUPS job 21 of queue row 2 on printer \"P2\" ended aborted: CUPS gave no "
                               "reason."))
        << messages[1].toStdString();
    EXPECT_TRUE(jobs.Check().isEmpty());
    EXPECT_EQ(asked.back(), std::vector<int>{31});

    // Past its time a job is no longer asked about, whatever became of it.
    now += HandedOverJobs::kWatchMs;
    states[31] = {State::Canceled, {}};
    asked.clear();
    EXPECT_TRUE(jobs.Check().isEmpty());
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(jobs.Empty());
}

} // namespace
