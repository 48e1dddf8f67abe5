/*
 * Exercises ClientDataSet against FakeAppServer, which serves rows from queuePacket and records
 * every AS_GetRecords and AS_ApplyUpdates call. Each test opens the data set, walks, deletes or
 * moves fields, then checks both the cursor and what the fake was asked: fetch counts and options,
 * the delta packet sent on apply, and the signals a view would follow. A deletion stays in a
 * change log until one of three things happens: ApplyUpdates succeeds for it, CancelUpdates
 * restores it, or MergeChangeLog makes it final.
 */
#include "platform/dataset/ClientDataSet.h"
#include "dataset/FakeAppServer.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace brenvik;
using brenvik::test::FakeAppServer;
using brenvik::test::queuePacket;

namespace {

class ClientDataSetTest : public ::testing::Test {
protected:
    // Three rows with Ids 1 to 3. SetUp does not open the data set, so each test chooses when the
    // first request goes out.
    void SetUp() override {
        server.packet = queuePacket(3);
        cds.setName(QStringLiteral("cdsQueue"));
        cds.setRemoteServer(&server);
        cds.setProviderName(QStringLiteral("DP1"));
    }
    // Returns the DataSetError message, or a marker when nothing was thrown. Other exception types
    // propagate and fail the test.
    QString messageOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const DataSetError& e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }
    // Walks from First, so it moves the cursor and, when packets are limited, may fetch more rows
    // from the provider.
    std::vector<int> ids() {
        std::vector<int> out;
        for (cds.First(); !cds.Eof(); cds.Next())
            out.push_back(cds.FieldByName(QStringLiteral("Id")).AsInteger());
        return out;
    }
    FakeAppServer server;
    ClientDataSet cds;
};

} // namespace

TEST_F(ClientDataSetTest, OpenAsksForAllRecordsWithMetadataAndWalksThem) {
    cds.Open();
    ASSERT_TRUE(cds.Active());
    ASSERT_EQ(server.getRecordsCalls.size(), 1u);
    EXPECT_EQ(server.getRecordsCalls[0].providerName, QStringLiteral("DP1"));
    // A count of -1 asks for every record in one packet, and the metadata option brings the field
    // list with it.
    EXPECT_EQ(server.getRecordsCalls[0].count, -1);
    EXPECT_EQ(server.getRecordsCalls[0].options, grMetaData);
    EXPECT_TRUE(cds.ProviderEOF()); // the provider answered with the number it sent, not -1

    ASSERT_EQ(cds.FieldCount(), 5);
    EXPECT_EQ(cds.Fields(3).FieldName(), QStringLiteral("Name"));
    EXPECT_EQ(cds.Fields(3).DataType(), FieldType::WideString);
    EXPECT_EQ(cds.Fields(3).Size(), 40);
    // Field lookup ignores case, so "printform_id" finds PrintForm_Id.
    EXPECT_EQ(cds.FindField(QStringLiteral("printform_id")), &cds.Fields(1));
    EXPECT_EQ(cds.FindField(QStringLiteral("Nope")), nullptr);
    EXPECT_EQ(messageOf([&] { cds.FieldByName(QStringLiteral("Nope")); }),
              QStringLiteral("cdsQueue: Field 'Nope' not found"));

    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
    cds.First();
    EXPECT_EQ(cds.RecNo(), 1);
    // queuePacket gives row i the PrintForm_Id 100 + i, so the first record reads "100" as a
    // string.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("PrintForm_Id")).AsString(), QStringLiteral("100"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("PrintForm")).AsBytes(), QByteArray("{}"));
}

TEST_F(ClientDataSetTest, CloseSendsTheResetRequestAndDropsFieldsAndRecords) {
    cds.Open();
    cds.Close();
    ASSERT_EQ(server.getRecordsCalls.size(), 2u);
    // Close sends one more request, with the reset option and a count of 0. The fake answers a
    // reset with Null and rewinds its position.
    EXPECT_EQ(server.getRecordsCalls[1].options, grReset);
    EXPECT_EQ(server.getRecordsCalls[1].count, 0);
    EXPECT_FALSE(cds.Active());
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(cds.FindField(QStringLiteral("Id")), nullptr);
    // Operations that need records throw on a closed data set instead of returning 0.
    EXPECT_EQ(messageOf([&] { cds.RecordCount(); }),
              QStringLiteral("cdsQueue: Cannot perform this operation on a closed dataset"));

    cds.Close(); // closing a closed data set asks nothing
    EXPECT_EQ(server.getRecordsCalls.size(), 2u);

    cds.Open();
    // Makes the reset request of the next Close fail.
    server.onGetRecords = [](auto&, int32_t&, Variant&, Variant&) {
        throw Exception(QStringLiteral("gone"));
    };
    EXPECT_THROW(cds.Close(), Exception);
    EXPECT_FALSE(cds.Active()) << "a failed reset still leaves the data set closed";
}

TEST_F(ClientDataSetTest, FailedOpeningsLeaveTheDataSetClosed) {
    ClientDataSet noProvider;
    // This data set has no remote server or provider set, so Open fails with DataSetError.
    EXPECT_THROW(noProvider.Open(), DataSetError);

    server.onGetRecords = [](auto&, int32_t&, Variant&, Variant&) {
        throw Exception(QStringLiteral("refused"));
    };
    EXPECT_THROW(cds.Open(), Exception);
    EXPECT_FALSE(cds.Active());

    struct Garbage : FakeAppServer {
        Variant AS_GetRecords(const QString&, int32_t, int32_t& recsOut, int32_t, const QString&, Variant&,
                              Variant&) override {
            recsOut = 0;
            // This reply does not decode as a packet, so Open rethrows the decode error and the
            // data set stays closed.
            return Variant(QByteArray("BRDP\x01\x00\xff", 7));
        }
    } garbage;
    cds.setRemoteServer(&garbage);
    EXPECT_THROW(cds.Open(), Exception);
    EXPECT_FALSE(cds.Active());
}

TEST_F(ClientDataSetTest, PacketsOfFewerRecordsAreFetchedAsTheCursorReachesTheirEnd) {
    server.packet = queuePacket(5);
    // With packetRecords set to 2, each request asks for 2 records in place of -1.
    cds.setPacketRecords(2);
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 2);
    EXPECT_FALSE(cds.ProviderEOF());
    // Walking past the held rows fetches more. The second call asks for 2 and gets 2; the third
    // asks for 2 and gets only 1, which marks the provider as done.
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(cds.ProviderEOF());
    ASSERT_EQ(server.getRecordsCalls.size(), 3u);
    EXPECT_EQ(server.getRecordsCalls[1].count, 2);
    // Later packets are asked for without metadata, so the fake carries on from its position
    // instead of rewinding.
    EXPECT_EQ(server.getRecordsCalls[1].options, 0);
    EXPECT_EQ(cds.GetNextPacket(), 0); // nothing is asked once the provider has sent its last record
    EXPECT_EQ(server.getRecordsCalls.size(), 3u);
}

TEST_F(ClientDataSetTest, HooksSeeOwnerDataAndReturnedParamsAreKept) {
    std::vector<Variant> seenAfter;
    // OwnerData starts unassigned, and whatever the hook writes is what the server receives.
    cds.setBeforeGetRecords([](Variant& ownerData) {
        EXPECT_TRUE(ownerData.isUnassigned());
        ownerData = Variant("mine");
    });
    cds.setAfterGetRecords([&](Variant& ownerData) { seenAfter.push_back(ownerData); });
    cds.setParams(Variant(int32_t(5)));
    // The server may rewrite both in-out arguments. The data set keeps the returned params and
    // passes the returned owner data to the after hook.
    server.onGetRecords = [](auto&, int32_t&, Variant& params, Variant& ownerData) {
        params = Variant("back");
        ownerData = Variant("theirs");
    };
    cds.Open();
    EXPECT_EQ(server.getRecordsCalls[0].ownerData, Variant("mine"));
    EXPECT_EQ(server.getRecordsCalls[0].params, Variant(int32_t(5)));
    ASSERT_EQ(seenAfter.size(), 1u);
    EXPECT_EQ(seenAfter[0], Variant("theirs"));
    EXPECT_EQ(cds.Params(), Variant("back"));
}

TEST_F(ClientDataSetTest, DeletedRowsTravelAsADeltaAndLeaveTheLogWhenApplied) {
    cds.Open();
    cds.setRecNo(3);
    cds.Delete(); // the last record: the cursor moves to the new last one
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_FALSE(cds.Eof());
    cds.First();
    cds.Delete(); // the first: the cursor moves to the record that followed
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Id")).AsInteger(), 2);
    // One change per deleted record, held until it is applied.
    EXPECT_EQ(cds.ChangeCount(), 2);

    // The return value is the provider's error count, and the maximum reaches the server
    // unchanged.
    EXPECT_EQ(cds.ApplyUpdates(2147483647), 0);
    ASSERT_EQ(server.applyCalls.size(), 1u);
    const auto& call = server.applyCalls[0];
    EXPECT_EQ(call.providerName, QStringLiteral("DP1"));
    EXPECT_EQ(call.maxErrors, 2147483647);
    // The delta carries the full field list, plus each deleted record's values in the order of
    // deletion: Id 3 first, then Id 1.
    ASSERT_EQ(call.delta.fields.size(), 5u);
    EXPECT_EQ(call.delta.changes, (std::vector<RowChange>{RowChange::Deleted, RowChange::Deleted}));
    EXPECT_EQ(call.delta.rows[0][0], Variant(int32_t(3)));
    EXPECT_EQ(call.delta.rows[1][0], Variant(int32_t(1)));
    EXPECT_EQ(call.delta.rows[1][3], Variant(QStringLiteral("Документ 1")));
    // With no errors, every change that was sent leaves the log.
    EXPECT_EQ(cds.ChangeCount(), 0);

    EXPECT_EQ(cds.ApplyUpdates(-1), 0); // nothing to send
    EXPECT_EQ(server.applyCalls.size(), 1u);

    // Deletes the one remaining record (Id 2), leaving no record for the cursor to stand on.
    cds.Delete();
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(messageOf([&] { cds.Delete(); }),
              QStringLiteral("cdsQueue: Cannot perform this operation on an empty dataset"));
}

TEST_F(ClientDataSetTest, ChangesThatFailStayInTheLogWithTheirMessages) {
    cds.Open();
    // Deletes Id 1 and then Id 2, since after each deletion the cursor moves to the record that
    // followed.
    cds.Delete();
    cds.Delete();
    server.onApplyUpdates = [](const DataPacket&, int32_t& errorCount) {
        errorCount = 1;
        // The error names delta row 1, the second change (Id 2), so only that change stays in the
        // log.
        return provider::encodeApplyErrors({{1, QStringLiteral("Row 2 is locked")}});
    };
    EXPECT_EQ(cds.ApplyUpdates(10), 1);
    EXPECT_EQ(cds.ChangeCount(), 1);
    EXPECT_EQ(cds.LastApplyErrors(), QStringList{QStringLiteral("Row 2 is locked")});

    server.onApplyUpdates = [](const DataPacket&, int32_t&) -> Variant {
        throw Exception(QStringLiteral("down"));
    };
    // An exception from the server propagates out of ApplyUpdates.
    EXPECT_THROW(cds.ApplyUpdates(10), Exception);
    EXPECT_EQ(cds.ChangeCount(), 1) << "a failed call keeps the log";
    EXPECT_TRUE(cds.LastApplyErrors().isEmpty()) << "the earlier call's errors stayed";

    server.onApplyUpdates = nullptr;
    EXPECT_EQ(cds.ApplyUpdates(10), 0);
    // The retry sends only the change that stayed, for Id 2.
    EXPECT_EQ(server.applyCalls.back().delta.rows[0][0], Variant(int32_t(2)));
    EXPECT_EQ(cds.ChangeCount(), 0);

    // Merged, a change is final here and never sent; the record stays deleted.
    cds.Delete();
    cds.MergeChangeLog();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.ApplyUpdates(10), 0);
    EXPECT_EQ(server.applyCalls.size(), 3u);
    // Id 3 was the only record left, and it is now gone.
    EXPECT_EQ(cds.RecordCount(), 0);
}

TEST_F(ClientDataSetTest, CancelledDeletionsComeBackInTheirPlacesWithTheirBookmarks) {
    server.packet = queuePacket(4);
    cds.Open();
    std::vector<Bookmark> marks;
    for (cds.First(); !cds.Eof(); cds.Next())
        marks.push_back(cds.GetBookmark());
    // Deleted out of order; the one that the server took stays deleted.
    for (const int i : {2, 0, 3}) {
        // Deletes Id 3, Id 1 and Id 4 in that order, so they become delta rows 0, 1 and 2.
        cds.GotoBookmark(marks[size_t(i)]);
        cds.Delete();
    }
    server.onApplyUpdates = [](const DataPacket&, int32_t& errorCount) {
        errorCount = 2;
        // Errors for delta rows 0 and 2 keep Id 3 and Id 4 in the log, while the server took Id 1.
        return provider::encodeApplyErrors({{0, QStringLiteral("kept")}, {2, QStringLiteral("kept")}});
    };
    EXPECT_EQ(cds.ApplyUpdates(10), 2);
    cds.GotoBookmark(marks[1]);
    // Restores Id 3 and Id 4 to their places around Id 2 and empties the log.
    cds.CancelUpdates();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Id")).AsInteger(), 2) << "the cursor left its record";
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 4}));
    cds.GotoBookmark(marks[3]);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Документ 4"));
    // Id 1 was applied, so its bookmark no longer points anywhere, while the bookmark for Id 4
    // still works.
    EXPECT_FALSE(cds.BookmarkValid(marks[0]));

    // Into an empty data set, on the first record.
    for (cds.First(); !cds.Eof();)
        cds.Delete();
    // Every record is deleted with no record current, yet cancelling brings all three back.
    cds.CancelUpdates();
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 4}));
    cds.First();
    EXPECT_EQ(cds.RecNo(), 1);
}

TEST_F(ClientDataSetTest, BookmarksSurviveDeletionOfOtherRecords) {
    cds.Open();
    cds.setRecNo(3);
    // Bookmarks follow the record, not its position: after the first record goes, the third is at
    // RecNo 2.
    const Bookmark third = cds.GetBookmark();
    cds.First();
    const Bookmark first = cds.GetBookmark();
    cds.Delete();
    EXPECT_FALSE(cds.BookmarkValid(first));
    // A bookmark to a deleted record is refused with DataSetError rather than landing on another
    // record.
    EXPECT_THROW(cds.GotoBookmark(first), DataSetError);
    cds.GotoBookmark(third);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Id")).AsInteger(), 3);
    EXPECT_EQ(cds.RecNo(), 2);
}

TEST_F(ClientDataSetTest, EmptyDataSetRemovesRecordsAndTheirChanges) {
    cds.Open();
    cds.Delete();
    // Drops the pending change for the deleted record along with the two remaining records.
    cds.EmptyDataSet();
    EXPECT_EQ(cds.RecordCount(), 0);
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(cds.ChangeCount(), 0);
    // With no current record, a field reads Null, and AsInteger turns that into 0.
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("Id")).IsNull());
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Id")).AsInteger(), 0);
}

TEST_F(ClientDataSetTest, FieldsMoveAndKeepTheirValues) {
    cds.Open();
    Field& qty = cds.FieldByName(QStringLiteral("Quantity"));
    EXPECT_EQ(qty.DisplayLabel(), QStringLiteral("Quantity"));
    // The label defaults to the field name and can be changed.
    qty.setDisplayLabel(QStringLiteral("Копия"));
    EXPECT_EQ(qty.DisplayLabel(), QStringLiteral("Копия"));
    // Moving a field shifts the others, so Id goes from index 0 to 1.
    qty.setIndex(0);
    EXPECT_EQ(&cds.Fields(0), &qty);
    EXPECT_EQ(cds.Fields(1).FieldName(), QStringLiteral("Id"));
    // An index past the end puts the field last, at index 4 of 5.
    qty.setIndex(99);
    EXPECT_EQ(qty.Index(), 4);
    // Values still come from the current record: Quantity of row 0 is 1 + 0 % 3 = 1.
    EXPECT_EQ(qty.AsInteger(), 1);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Id")).AsInteger(), 1);
}

TEST_F(ClientDataSetTest, SignalsLetAViewFollowTheStore) {
    std::vector<QString> events;
    QObject::connect(&cds, &ClientDataSet::recordsAboutToBeReset, [&] { events.push_back("aboutToReset"); });
    QObject::connect(&cds, &ClientDataSet::recordsReset, [&] { events.push_back("reset"); });
    QObject::connect(&cds, &ClientDataSet::opened, [&] { events.push_back("opened"); });
    QObject::connect(&cds, &ClientDataSet::closed, [&] { events.push_back("closed"); });
    // Rows in these signals count from 0, so RecNo 2 is row 1.
    QObject::connect(&cds, &ClientDataSet::recordAboutToBeDeleted, [&](int row) {
        // the record is still there while a view removes its row
        EXPECT_EQ(cds.RecordCount(), 3);
        events.push_back(QStringLiteral("aboutToDelete %1").arg(row));
    });
    QObject::connect(&cds, &ClientDataSet::recordDeleted, [&](int row) {
        EXPECT_EQ(cds.RecordCount(), 2);
        events.push_back(QStringLiteral("deleted %1").arg(row));
    });
    // Open and Close each reset the records, between aboutToReset and reset, before emitting
    // opened or closed.
    cds.Open();
    cds.setRecNo(2);
    cds.Delete();
    cds.Close();
    EXPECT_EQ(events, (std::vector<QString>{"aboutToReset", "reset", "opened", "aboutToDelete 1", "deleted 1",
                                            "aboutToReset", "reset", "closed"}));
}

TEST_F(ClientDataSetTest, DisplayTextFollowsTheFieldsKindAndFormat) {
    // The C locale fixes "." as the decimal separator, so the expected text does not depend on the
    // machine.
    QLocale::setDefault(QLocale::c());
    cds.Open();
    Field& qty = cds.FieldByName(QStringLiteral("Quantity"));
    EXPECT_EQ(qty.DisplayText(), QStringLiteral("1"));
    qty.setDisplayFormat(QStringLiteral("0.00"));
    EXPECT_EQ(qty.DisplayText(), QStringLiteral("1.00"));
    Field& name = cds.FieldByName(QStringLiteral("Name"));
    name.setDisplayFormat(QStringLiteral("0.00")); // text fields have no display format to apply
    EXPECT_EQ(name.DisplayText(), QStringLiteral("Документ 1"));
    // A Blob field shows a placeholder rather than its bytes.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("PrintForm")).DisplayText(), QStringLiteral("(BLOB)"));
    QLocale::setDefault(QLocale::system());
}
