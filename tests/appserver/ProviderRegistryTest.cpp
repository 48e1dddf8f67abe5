#include "appserver/ProviderRegistry.h"

#include "platform/core/Exception.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace brenvik::appserver::test {

TEST(ProviderRegistry, AProviderInUseStaysAndPastTheLimitANewOneIsRefused) {
    qint64 now = 0;
    ProviderRegistry registry({.perClient = 3, .idleMs = 1000}, [&now] { return now; });
    const QString queue = registry.create("a")->name();
    const QString job = registry.create("a")->name();
    registry.create("a");
    const QString otherClient = registry.create("b")->name();

    // At the limit: refused, and nothing of the client's is dropped to make room.
    try {
        registry.create("a");
        ADD_FAILURE() << "a fourth provider was made";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("at most 3 providers for one client")) << e.Message().toStdString();
    }
    EXPECT_EQ(registry.countOf("a"), 3);
    EXPECT_TRUE(registry.contains(queue));

    // Another client's provider is as unknown as a name never made.
    EXPECT_NO_THROW(registry.use(otherClient, "b"));
    EXPECT_THROW(registry.use(otherClient, "a"), Exception);
    EXPECT_THROW(registry.use(queue, "b"), Exception);

    // The queue's provider is used at every poll; the job's is not: only the latter expires.
    for (int poll = 0; poll < 5; ++poll) {
        now += 400;
        registry.use(queue, "a");
        registry.expire();
    }
    EXPECT_TRUE(registry.contains(queue));
    EXPECT_FALSE(registry.contains(job));
    EXPECT_THROW(registry.use(job, "a"), Exception);
    EXPECT_EQ(registry.countOf("a"), 1);
    EXPECT_EQ(registry.countOf("b"), 0);

    // A new one past the limit first drops what has idled out.
    registry.create("a");
    registry.create("a");
    now += 1000;
    registry.use(queue, "a");
    EXPECT_NO_THROW(registry.create("a"));
    EXPECT_EQ(registry.countOf("a"), 2);
    EXPECT_TRUE(registry.contains(queue));
}

TEST(ProviderRegistry, ADroppedProviderIsMadeAnewOnlyForItsOwnerAndWithinTheLimit) {
    qint64 now = 0;
    ProviderRegistry registry({.perClient = 2, .idleMs = 1000}, [&now] { return now; });
    const QString queue = registry.create("a")->name();
    const QString others = registry.create("b")->name();
    now += 1000;
    registry.expire();
    ASSERT_FALSE(registry.contains(queue));
    ASSERT_FALSE(registry.contains(others));

    // Only a use that prepares the provider makes it anew; the other calls still find nothing.
    EXPECT_THROW(registry.use(queue, "a"), Exception);
    ASSERT_FALSE(registry.contains(queue));
    // Names this server never gave this client stay unknown: another client's, one of another run
    // of the server, altered or made up ones.
    const QString ofAnotherRun = ProviderRegistry().create("a")->name();
    QString altered = queue;
    altered[altered.size() - 1] = altered.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const QString notYetGiven = QString(queue).replace(QStringLiteral("dp1_"), QStringLiteral("dp9_"));
    for (const QString& name : {others, ofAnotherRun, altered, notYetGiven, QStringLiteral("dp1_"),
                                QStringLiteral("dpNoSuch_1"), QString()}) {
        EXPECT_THROW(registry.useOrRemake(name, "a"), Exception) << name.toStdString();
        EXPECT_FALSE(registry.contains(name)) << name.toStdString();
    }
    EXPECT_EQ(registry.countOf("a"), 0);

    const auto remade = registry.useOrRemake(queue, "a");
    EXPECT_EQ(remade->name(), queue);
    EXPECT_FALSE(remade->prepared());
    EXPECT_EQ(registry.useOrRemake(queue, "a"), remade) << "a live provider is used, not made again";
    EXPECT_EQ(registry.use(queue, "a"), remade);
    EXPECT_THROW(registry.use(queue, "b"), Exception);
    EXPECT_THROW(registry.useOrRemake(queue, "b"), Exception);

    // The limit holds for a provider made anew as for a new one.
    now += 500;
    const QString job = registry.create("a")->name();
    now += 600; // the queue idles out, the job not yet
    registry.expire();
    registry.create("a");
    try {
        registry.useOrRemake(queue, "a");
        ADD_FAILURE() << "a provider was made anew past the limit";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("at most 2 providers for one client")) << e.Message().toStdString();
    }
    EXPECT_FALSE(registry.contains(queue));
    EXPECT_TRUE(registry.contains(job));
    EXPECT_EQ(registry.countOf("a"), 2);
}

// At its limit, a client's providers left unused for the reclaim time make room (the queue's, used at
// every tick, stays); refused only when none is idle. The limit of all clients is taken from the client
// that holds the most, never from one that holds fewer than the client asking.
TEST(ProviderRegistry, RoomIsMadeFromIdleProvidersAndFromTheLargestHolder) {
    qint64 now = 0;
    ProviderRegistry registry({.perClient = 4, .inAll = 6, .idleMs = 100000, .reclaimMs = 1000},
                              [&now] { return now; });
    const QString queue = registry.create("agent")->name();
    for (int i = 0; i < 3; ++i)
        registry.create("agent");
    EXPECT_THROW(registry.create("agent"), Exception) << "nothing idle yet";
    now += 1000;
    registry.use(queue, "agent");
    EXPECT_NO_THROW(registry.create("agent"));
    EXPECT_EQ(registry.countOf("agent"), 2);
    EXPECT_TRUE(registry.contains(queue));

    const QString hogsFirst = registry.create("hog")->name();
    for (int i = 0; i < 3; ++i) {
        now += 1;
        registry.create("hog");
    }
    ASSERT_EQ(registry.count(), 6);
    // All in use, at the limit of all clients: the hog gives up its least used one.
    registry.create("agent");
    EXPECT_FALSE(registry.contains(hogsFirst));
    EXPECT_EQ(registry.countOf("hog"), 3);
    EXPECT_EQ(registry.countOf("agent"), 3);
    // The hog holds no more than the agent now: whoever asks is refused, nothing is taken.
    EXPECT_THROW(registry.create("agent"), Exception);
    try {
        registry.create("hog");
        ADD_FAILURE() << "made past the limit of all clients";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("at most 6 providers for all its clients"))
            << e.Message().toStdString();
    }
    EXPECT_NO_THROW(registry.create("stranger")) << "a client holding none takes from one holding more";
    EXPECT_EQ(registry.count(), 6);
}

TEST(ProviderRegistry, NamesAreFreshComponentNameEndings) {
    ProviderRegistry one, two;
    const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString a = one.create("c")->name();
    const QString b = one.create("c")->name();
    EXPECT_NE(a, b);
    EXPECT_TRUE(identifier.match(QStringLiteral("cds") + a).hasMatch()) << a.toStdString();
    EXPECT_FALSE(two.contains(a)) << "a name from another run reaches nothing";
}

} // namespace brenvik::appserver::test
