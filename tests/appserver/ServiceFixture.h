/*
 * Gives each test a KavrelService over a new main.db in a temporary directory filled with the test
 * data. The tests flip the service's fault switches directly, and the fixture offers helpers for
 * condition arrays, queue row counts and new providers, all acting as one fixed caller.
 */
#pragma once

#include "TestData.h"
#include "appserver/AppDatabase.h"
#include "appserver/FaultSwitches.h"
#include "appserver/KavrelService.h"
#include "foundations/MD5Hex.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace brenvik::appserver::test {

// The service over a fresh database holding the test data.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<KavrelService>(dir.filePath(QStringLiteral("main.db")), faults);
        fillTestData(service->mainDatabase());
    }

    static Variant cond(Variant field, Variant op, Variant value, Variant conj = Variant(QString())) {
        return Variant::arrayOf({std::move(field), std::move(op), std::move(value), std::move(conj)});
    }
    static Variant conditions(std::vector<Variant> items) { return Variant::arrayOf(std::move(items)); }

    int queueCount() {
        return service->mainDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM PrintingTail")).toInt();
    }

    QString newProvider() {
        QString name;
        service->CreateDynamicProvider(caller, name, true);
        return name;
    }

    QTemporaryDir dir;
    // Declared before service, so service is destroyed first and dir last.
    FaultSwitches faults;
    std::unique_ptr<KavrelService> service;
    Caller caller{1, QStringLiteral("127.0.0.1")};
};

} // namespace brenvik::appserver::test
