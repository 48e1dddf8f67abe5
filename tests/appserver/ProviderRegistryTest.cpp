#include "appserver/ProviderRegistry.h"

#include "platform/core/Exception.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace brenvik::appserver::test {

TEST(ProviderRegistry, DropsTheClientsLeastRecentlyUsedProvider) {
    ProviderRegistry registry(3);
    const QString queue = registry.create("a")->name();
    const QString second = registry.create("a")->name();
    const QString third = registry.create("a")->name();
    const QString otherClient = registry.create("b")->name();

    registry.use(queue); // the poll touches the queue's provider
    const QString fourth = registry.create("a")->name();

    EXPECT_TRUE(registry.contains(queue));
    EXPECT_FALSE(registry.contains(second));
    EXPECT_TRUE(registry.contains(third));
    EXPECT_TRUE(registry.contains(fourth));
    EXPECT_TRUE(registry.contains(otherClient)) << "another client's providers are not counted";
    EXPECT_EQ(registry.countOf("a"), 3);
    EXPECT_THROW(registry.use(second), Exception);

    // A long print run: the queue's provider is used between jobs and is never the one dropped.
    for (int job = 0; job < 50; ++job) {
        registry.use(queue);
        registry.create("a");
        registry.create("a");
    }
    EXPECT_TRUE(registry.contains(queue));
    EXPECT_EQ(registry.countOf("a"), 3);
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
