/*
 * Drives TIncClientDataSet against a FakeAppServer whose provider holds a queued packet of 100
 * records, recording every GetRecords call. With a packet size set, the data set sends its
 * incremental-fetch state inside OwnerData as a pair: a tagged request array and the owner data
 * supplied by the event. When a reply carries that tag, the data set takes the request part as its
 * new state and passes only the provider's own part to the after event. The tests cover the state
 * across packets, resets and failures, the recsOut and HasAllRecords rules, and GetAllRecords.
 */
#include "server_access/IncFetching.h"
#include "dataset/FakeAppServer.h"

#include <gtest/gtest.h>

using namespace brenvik;
using brenvik::test::FakeAppServer;
using brenvik::test::queuePacket;

namespace {

// The request layout is the tag, the packet fields, the key values and the last record number.
Variant request(const char* fields, const Variant& values, int32_t lastRecNo) {
    return Variant::arrayOf({Variant("IncFetchData"), Variant(fields), values, Variant(lastRecNo)});
}

Variant wrapped(const Variant& req, const Variant& ownerData) {
    return Variant::arrayOf({req, ownerData});
}

class IncFetchingTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.packet = queuePacket(100);
        cds.setRemoteServer(&server);
        cds.setProviderName(QStringLiteral("DP7"));
    }
    // Makes the provider answer the next requests with this reply wrapped around its own OwnerData.
    void replyWith(const Variant& reply, const Variant& providerOwnerData) {
        // reply and providerOwnerData are captured by value, because the handler runs after this
        // call has returned.
        server.onGetRecords = [=](auto&, int32_t&, Variant&, Variant& ownerData) {
            ownerData = wrapped(reply, providerOwnerData);
        };
    }
    // back() needs at least one recorded call, so every test opens the data set or asks before
    // reading it.
    const FakeAppServer::GetRecordsCall& lastCall() const { return server.getRecordsCalls.back(); }
    Variant ask(int32_t count, int32_t& recsOut, int32_t options = 0) {
        Variant params;
        return cds.RequestRecordPacket(count, recsOut, options, QString(), params);
    }

    FakeAppServer server;
    TIncClientDataSet cds;
};

} // namespace

// With the default packet size of -1, OwnerData passes from the before event untouched on open, on
// a later request and on close.
TEST_F(IncFetchingTest, AllRecordsInOnePacketNeverWrapsOwnerData) {
    EXPECT_EQ(cds.DefaultPacketRecords, -1);
    cds.setBeforeGetRecords([](Variant& ownerData) { ownerData = Variant("event"); });
    cds.Open();
    EXPECT_EQ(lastCall().count, -1);
    EXPECT_EQ(lastCall().options, grMetaData);
    EXPECT_EQ(lastCall().ownerData, Variant("event"));
    EXPECT_TRUE(cds.ProviderEOF()); // the provider answered 100, not -1
    EXPECT_EQ(cds.RecordCount(), 100);

    int32_t recsOut = 0;
    ask(5, recsOut);
    EXPECT_EQ(lastCall().ownerData, Variant("event"));
    cds.Close();
    EXPECT_EQ(lastCall().options, grReset);
    EXPECT_EQ(lastCall().ownerData, Variant("event"));
}

// Before any reply, the state is the field list with empty values and record number 0.
TEST_F(IncFetchingTest, OpeningWithAPacketSizeCarriesTheRequest) {
    cds.setPacketRecords(50);
    cds.SetPacketFields(QStringLiteral("Id"));
    cds.Open();
    EXPECT_EQ(lastCall().count, 50);
    EXPECT_EQ(lastCall().ownerData, wrapped(request("Id", Variant(), 0), Variant()));
    EXPECT_FALSE(cds.ProviderEOF());

    // The provider's reply becomes the state that the next packet request carries.
    replyWith(request("Id", Variant(int32_t(50)), 50), Variant("provider's own"));
    std::vector<Variant> afterSaw;
    cds.setAfterGetRecords([&](Variant& ownerData) { afterSaw.push_back(ownerData); });
    // Moving to record 50 of the first 50 and calling Next makes the data set fetch the second
    // packet.
    cds.setRecNo(50);
    cds.Next(); // fetches the next packet
    EXPECT_EQ(cds.RecordCount(), 100);
    ASSERT_EQ(afterSaw.size(), 1u);
    EXPECT_EQ(afterSaw[0], Variant("provider's own")) << "the reply is taken out before the event sees it";

    server.onGetRecords = nullptr;
    int32_t recsOut = 0;
    ask(50, recsOut);
    // The next request carries the reply's values and record number, wrapped around an empty owner
    // part.
    EXPECT_EQ(lastCall().ownerData, wrapped(request("Id", Variant(int32_t(50)), 50), Variant()));
}

TEST_F(IncFetchingTest, AReplyWithoutTheTagIsLeftAsItCame) {
    cds.setPacketRecords(50);
    cds.SetPacketFields(QStringLiteral("Id"));
    const Variant untagged =
        Variant::arrayOf({Variant::arrayOf({Variant("Other"), Variant("X")}), Variant(1)});
    server.onGetRecords = [&](auto&, int32_t&, Variant&, Variant& ownerData) { ownerData = untagged; };
    Variant seen;
    cds.setAfterGetRecords([&](Variant& ownerData) { seen = ownerData; });
    cds.Open();
    EXPECT_EQ(seen, untagged);
    server.onGetRecords = nullptr;
    int32_t recsOut = 0;
    ask(50, recsOut);
    EXPECT_EQ(lastCall().ownerData, wrapped(request("Id", Variant(), 0), Variant())) << "state unchanged";
}

// A grReset request keeps the record number at 50 but drops the values and picks up the new field
// list. ResetIncrementalFetching brings the record number back to 0, and the values then come as
// Variant::null() instead of an empty Variant.
TEST_F(IncFetchingTest, ResetKeepsTheRecordNumberAndResetIncrementalFetchingClearsIt) {
    cds.setPacketRecords(50);
    cds.SetPacketFields(QStringLiteral("Id"));
    replyWith(request("Code", Variant("K50"), 50), Variant());
    cds.Open();
    server.onGetRecords = nullptr;

    cds.SetPacketFields(QStringLiteral("Name"));
    int32_t recsOut = 0;
    ask(50, recsOut, grReset);
    EXPECT_EQ(lastCall().ownerData, wrapped(request("Name", Variant(), 50), Variant()));

    cds.ResetIncrementalFetching();
    ask(50, recsOut);
    EXPECT_EQ(lastCall().ownerData, wrapped(request("Name", Variant::null(), 0), Variant()));
}

TEST_F(IncFetchingTest, RecsOutAndHasAllRecords) {
    struct Case {
        int32_t count;
        int32_t providerRecsOut;
        int32_t recsOut;
        bool hasAll;
    };
    // For example, a request for 10 answered with -1 reports 10 and sets HasAllRecords. A count of
    // 2147483647 always sets HasAllRecords, whatever the provider answers.
    const Case cases[] = {
        {10, -1, 10, true},         // the provider's "all" answer to a limited request
        {10, 7, 7, false},          // fewer than asked
        {10, 10, 10, false},        // as many as asked
        {-1, -1, -1, false},        // "all" asked and answered
        {2147483647, -1, -1, true}, // GetAllRecords' count always has all
        {2147483647, 2147483647, 2147483647, true},
    };
    for (const Case& c : cases) {
        // c is captured by reference, which holds because the handler runs inside ask during the
        // same iteration.
        server.onGetRecords = [&](auto&, int32_t& recsOut, Variant&, Variant&) {
            recsOut = c.providerRecsOut;
        };
        int32_t recsOut = 0;
        ask(c.count, recsOut);
        EXPECT_EQ(recsOut, c.recsOut) << c.count << " / " << c.providerRecsOut;
        EXPECT_EQ(cds.HasAllRecords, c.hasAll) << c.count << " / " << c.providerRecsOut;
    }
}

// A transport exception, a reply whose first element is not an array, and a tagged reply with a
// non-numeric record number all throw. None of them runs the after event or changes the state kept
// from the open.
TEST_F(IncFetchingTest, FailuresLeaveTheStateAndSkipTheAfterEvent) {
    cds.setPacketRecords(50);
    cds.SetPacketFields(QStringLiteral("Id"));
    int afterEvents = 0;
    cds.setAfterGetRecords([&](Variant&) { ++afterEvents; });
    cds.Open();
    ASSERT_EQ(afterEvents, 1);

    int32_t recsOut = 0;
    server.onGetRecords = [](auto&, int32_t&, Variant&, Variant&) {
        throw Exception(QStringLiteral("down"));
    };
    EXPECT_THROW(ask(50, recsOut), Exception);
    // Element 0 not an array; a tagged reply whose record number is not a number.
    replyWith(Variant(int32_t(3)), Variant());
    EXPECT_THROW(ask(50, recsOut), VariantError);
    server.onGetRecords = [](auto&, int32_t&, Variant&, Variant& ownerData) {
        ownerData = wrapped(Variant::arrayOf({Variant("IncFetchData"), Variant("Code"), Variant("K"),
                                              Variant("not a number")}),
                            Variant());
    };
    EXPECT_THROW(ask(50, recsOut), VariantError);
    EXPECT_EQ(afterEvents, 1);

    server.onGetRecords = nullptr;
    ask(50, recsOut);
    EXPECT_EQ(lastCall().ownerData, wrapped(request("Id", Variant(), 0), Variant()));
}

// Once the cursor is at Eof with the provider exhausted, GetAllRecords makes no new call. After a
// reopen it asks for 2147483647 and holds only the 50 records the provider has left.
TEST_F(IncFetchingTest, GetAllRecordsReloadsEverythingUnlessAtTheEnd) {
    cds.setPacketRecords(50);
    cds.Open();
    cds.setRecNo(50);
    cds.Next(); // fetches 50 more
    cds.setRecNo(100);
    cds.Next(); // asks once more, gets nothing: past the end
    ASSERT_TRUE(cds.Eof());
    const size_t calls = server.getRecordsCalls.size();
    cds.GetAllRecords();
    EXPECT_EQ(server.getRecordsCalls.size(), calls);
    EXPECT_EQ(cds.RecordCount(), 100);

    cds.First();
    cds.Close();
    cds.Open();
    cds.GetAllRecords(); // the provider goes on from where the open left it
    EXPECT_EQ(lastCall().count, 2147483647);
    EXPECT_EQ(cds.RecordCount(), 50);
    EXPECT_TRUE(cds.ProviderEOF());
    EXPECT_TRUE(cds.HasAllRecords);

    // A provider that answers "more" for ever with nothing in it does not hold the data set.
    cds.First();
    // The provider claims more records for ever but sends none. GetAllRecords still returns, and
    // the data set ends with no records.
    server.onGetRecords = [](auto&, int32_t& recsOut, Variant&, Variant&) { recsOut = 2147483647; };
    cds.GetAllRecords();
    EXPECT_EQ(cds.RecordCount(), 0);
}
