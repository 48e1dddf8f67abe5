/*
 * Exercises KavrelService's data methods through ServiceFixture, whose queue starts with five
 * PrintingTail rows: A-1, A-2, A-3, B-1 and A-4. RequestValue reads fields directly. RequestData
 * prepares a named provider from a form, a query index, a filter and an order. GetRecords reads
 * that provider's rows, and ApplyUpdates applies a delta of row changes through it. A provider
 * must be prepared by RequestData before GetRecords or ApplyUpdates accepts it. Filters are arrays
 * of field, operator, value and joiner; unknown names or shapes throw, change no rows and leave
 * the provider unprepared.
 */
#include "ServiceFixture.h"

#include "appserver/PacketFieldType.h"
#include "platform/core/Exception.h"
#include "platform/dataset/AppServer.h"
#include "support/PeakMemory.h"

#include <optional>

namespace brenvik::appserver::test {

namespace {

// The last field with the given name wins. If no field matches, index stays -1, which becomes a
// huge size_t, so row.at throws std::out_of_range instead of reading a wrong column.
QStringList column(const DataPacket& packet, const char* field) {
    int index = -1;
    for (size_t i = 0; i < packet.fields.size(); ++i) {
        if (packet.fields[i].name == QLatin1String(field))
            index = static_cast<int>(i);
    }
    QStringList values;
    for (const auto& row : packet.rows)
        values << varToStr(row.at(static_cast<size_t>(index)));
    return values;
}

} // namespace

// A stored value goes into a whole-number field only when it is that number: a fraction or a number
// out of range is never rounded into another value (a queue row's Id 4.5 sent as 5 would delete row 5).
TEST(PacketValue, AWholeNumberFieldTakesOnlyTheNumberStored) {
    // 4.0 becomes Int32 4, the text "12" parses to 12, and 1<<40 fits LargeInt. 4.5, -2.5, 1e300
    // (beyond int64) and the text "4.5" all give nullopt instead of a rounded or clamped number.
    const struct {
        FieldType type;
        QVariant stored;
        std::optional<Variant> sent;
    } cases[] = {
        {FieldType::Integer, QVariant(4.0), Variant(int32_t(4))},
        {FieldType::Integer, QVariant(QStringLiteral("12")), Variant(int32_t(12))},
        {FieldType::LargeInt, QVariant(qlonglong(1) << 40), Variant(int64_t(1) << 40)},
        {FieldType::Integer, QVariant(4.5), std::nullopt},
        {FieldType::LargeInt, QVariant(-2.5), std::nullopt},
        {FieldType::LargeInt, QVariant(1e300), std::nullopt},
        {FieldType::Integer, QVariant(QStringLiteral("4.5")), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packetValue(c.type, c.stored), c.sent) << c.stored.toString().toStdString();
}

class DataMethods : public ServiceFixture {
protected:
    // recsOut starts at -7 so the check proves GetRecords wrote it. A count of -1 reads every row,
    // and grMetaData asks for the field list along with them.
    DataPacket open(const QString& provider) {
        int32_t recsOut = -7;
        DataPacket packet = service->GetRecords(caller, provider, -1, recsOut, grMetaData);
        EXPECT_EQ(recsOut, static_cast<int32_t>(packet.rows.size()));
        return packet;
    }
    // The values are taken as Variants so callers can choose their kinds; the last condition gets
    // cond's default joiner.
    Variant queueFilter(Variant group, Variant printer) {
        return conditions({cond("PrintingTail.BusinessGroup_Id", "=", std::move(group), "AND"),
                           cond("PrintingTail.PrinterNo", "=", std::move(printer))});
    }
    // Form 500 with query 0 is the print queue. The last argument 0 asks for no descriptors, so
    // descr is discarded.
    QString preparedQueue(const Variant& filter) {
        const QString provider = newProvider();
        Variant descr;
        service->RequestData(caller, 500, 0, provider, filter, QString(), Variant::null(), descr, 0);
        return provider;
    }
};

// RequestValue returns how many records matched, 1 or 0, and overwrites value whatever it held:
// null on a miss, a scalar for one field, and an array in the asked order for several. Spaces
// around field names are ignored and "ID" matches the Id column.
TEST_F(DataMethods, RequestValueFindsTheQueueFormAndItsQuery) {
    Variant value = Variant("sent value means nothing");
    const Variant formFilter =
        conditions({cond("Id", "=", "1", "AND"), cond("PrintingTailForm_Id", "<>", "")});
    ASSERT_EQ(
        service->RequestValue(caller, 0, "S_WMSOptions", "PrintingTailForm_Id", formFilter, value, false), 1);
    EXPECT_EQ(value.toInt(), 500);

    // A company whose form is empty has no queue form.
    const Variant noForm = conditions({cond("Id", "=", "2", "AND"), cond("PrintingTailForm_Id", "<>", "")});
    EXPECT_EQ(service->RequestValue(caller, 0, "S_WMSOptions", "PrintingTailForm_Id", noForm, value, false),
              0);
    EXPECT_TRUE(value.isNull());

    const Variant queryFilter =
        conditions({cond("Form_Id", "=", int32_t{500}, "AND"), cond("Ds_Index", "=", int8_t{0})});
    ASSERT_EQ(service->RequestValue(caller, 0, "S_QueryList", "Id,BaseTable", queryFilter, value, false), 1);
    ASSERT_TRUE(value.isArray());
    EXPECT_EQ(value[0].toInt(), 1);
    EXPECT_EQ(value[1].toString(), QStringLiteral("PrintingTail"));

    // Fields come back in the order asked; qualified names as the print job writes them.
    const Variant formLookup = conditions(
        {cond("S_AppPrintForms.Comp_Id", "=", "1", "AND"), cond("S_AppPrintForms.PrintForm_Id", "=", "3")});
    ASSERT_EQ(service->RequestValue(caller, 0, "S_AppPrintForms", " Name , ID", formLookup, value, false), 1);
    EXPECT_EQ(value[0].toString(), QStringLiteral("Invoice"));
    EXPECT_EQ(value[1].toInt(), 7);
}

TEST_F(DataMethods, UnsafeOrUnknownNamesAreRefusedAndChangeNothing) {
    const QString provider = newProvider();
    // Every one of these names is checked in four places: as a filter field and as the field list
    // of RequestValue, and as a filter field and as the order of RequestData. An empty string is
    // skipped only for the order.
    const char* const badFields[] = {
        "NoSuchField",
        "Id; DELETE FROM PrintingTail",
        "Id = Id OR 1",
        "Id\"--",
        "S_QueryList.Id = 1 OR PrintingTail.Id",
        "Users.Password",
        "NoSuchTable.Id",
        "",
    };
    for (const char* field : badFields) {
        Variant value;
        const Variant filter = conditions({cond(field, "=", "1")});
        EXPECT_THROW(service->RequestValue(caller, 0, "PrintingTail", "Id", filter, value, false), Exception)
            << field;
        EXPECT_THROW(service->RequestValue(caller, 0, "PrintingTail", QString::fromUtf8(field),
                                           Variant::null(), value, false),
                     Exception)
            << field;
        Variant descr;
        EXPECT_THROW(service->RequestData(caller, 500, 0, provider, filter, {}, Variant::null(), descr, 1),
                     Exception)
            << field;
        if (*field) { // an empty order is no order
            EXPECT_THROW(service->RequestData(caller, 500, 0, provider, Variant::null(),
                                              QString::fromUtf8(field), Variant::null(), descr, 1),
                         Exception)
                << field;
        }
    }
    // Refused shapes: an operator other than the accepted ones (LIKE), an OR joiner, a two-element
    // condition, a condition that is a plain string, an array as a value, and a whole filter given
    // as text.
    const Variant badShapes[] = {
        conditions({cond("Id", "LIKE", "1")}),
        conditions({cond("Id", "=", "1", "OR"), cond("Id", "=", "2")}),
        conditions({Variant::arrayOf({Variant("Id"), Variant("=")})}),
        conditions({Variant("Id = 1")}),
        conditions({cond("Id", "=", Variant::arrayOf({Variant(int32_t{1})}))}),
        Variant("Id = 1"),
    };
    for (const Variant& filter : badShapes) {
        Variant value;
        EXPECT_THROW(service->RequestValue(caller, 0, "PrintingTail", "Id", filter, value, false), Exception);
    }
    Variant value;
    EXPECT_THROW(service->RequestValue(caller, 0, "Users", "Password", Variant::null(), value, false),
                 Exception);
    EXPECT_THROW(service->RequestValue(caller, 0, "clientlogins", "Client", Variant::null(), value, false),
                 Exception);
    EXPECT_THROW(service->RequestValue(caller, 0, "PrintingTail; DROP TABLE Users", "Id", Variant::null(),
                                       value, false),
                 Exception);
    // Still five rows: no refused request deleted or changed anything.
    EXPECT_EQ(queueCount(), 5);
    // The provider was left unprepared by every refused request.
    int32_t recsOut = 0;
    EXPECT_THROW(service->GetRecords(caller, provider, -1, recsOut, grMetaData), Exception);
}

TEST_F(DataMethods, StructureRequestGivesFieldsDescriptorsAndNoRows) {
    const QString provider = newProvider();
    Variant descr;
    // The last argument 1 asks for descriptors. The literal 1 = 2 is false, so the provider gets
    // the seven fields and no rows.
    service->RequestData(caller, 500, 0, provider, conditions({cond("1", "=", "2")}), QString(),
                         Variant::null(), descr, 1);
    const DataPacket packet = open(provider);
    EXPECT_TRUE(packet.rows.empty());
    ASSERT_EQ(packet.fields.size(), 7u);
    EXPECT_EQ(packet.fields[0].name, QStringLiteral("Id"));
    EXPECT_EQ(packet.fields[0].type, FieldType::Integer);
    EXPECT_EQ(packet.fields[5].type, FieldType::WideString);
    EXPECT_EQ(packet.fields[6].type, FieldType::DateTime);

    // Described fields first in their order (the one the query lacks left out), then the rest.
    ASSERT_TRUE(descr.isArray());
    QStringList names;
    for (int i = 0; i < descr.count(); ++i) {
        // Each descriptor has 14 entries. Entry 0 is the field name, 1 its label (null when the
        // field has none), 10 a display format, and 13 the table-qualified name.
        ASSERT_EQ(descr[i].count(), 14);
        names << descr[i][0].toString();
    }
    EXPECT_EQ(names, QStringList({"DocumentNo", "Quantity", "CreatedAt", "Id", "PrintForm_Id",
                                  "BusinessGroup_Id", "PrinterNo"}));
    const Variant& doc = descr[0];
    EXPECT_EQ(doc[1].toString(), QStringLiteral("Документ"));
    EXPECT_EQ(doc[2].toString(), QStringLiteral("1"));
    EXPECT_EQ(doc[5].toString(), QStringLiteral("1"));
    EXPECT_EQ(doc[7].toString(), QStringLiteral("1"));
    EXPECT_EQ(doc[13].toString(), QStringLiteral("PrintingTail.DocumentNo"));
    EXPECT_EQ(descr[1][10].toString(), QStringLiteral("#,##0,"));
    EXPECT_EQ(descr[1][2].toString(), QStringLiteral("0"));
    EXPECT_TRUE(descr[3][1].isNull()) << "no label: the field keeps its own";
    EXPECT_EQ(descr[3][5].toString(), QStringLiteral("0"));
    EXPECT_EQ(descr[4][5].toString(), QStringLiteral("1"));

    // "1 = 1" is a true literal comparison, not a column.
    service->RequestData(caller, 500, 0, provider, conditions({cond("1", "=", "1")}), {}, Variant::null(),
                         descr, 0);
    EXPECT_TRUE(descr.isNull());
    EXPECT_EQ(open(provider).rows.size(), 5u);
}

TEST_F(DataMethods, QueueFilterSelectsExactlyTheMatchingRows) {
    // The business group as text and the printer number as an integer, as the poll sends them.
    const QString provider = preparedQueue(queueFilter("10", int32_t{1}));
    DataPacket packet = open(provider);
    EXPECT_EQ(column(packet, "DocumentNo"), QStringList({"A-1", "A-3", "A-4"}));

    // Each read sees the table as it is now.
    service->mainDatabase().run(QStringLiteral(
        "INSERT INTO PrintingTail (PrintForm_Id, Quantity, BusinessGroup_Id, PrinterNo, DocumentNo) "
        "VALUES (3, 1, 10, 1, 'A-5')"));
    EXPECT_EQ(column(open(provider), "DocumentNo"), QStringList({"A-1", "A-3", "A-4", "A-5"}));

    // Values of other kinds and the three-element literal condition.
    EXPECT_EQ(column(open(preparedQueue(queueFilter(int32_t{20}, "1"))), "DocumentNo"), QStringList({"B-1"}));
    EXPECT_EQ(column(open(preparedQueue(conditions({Variant::arrayOf({"DocumentNo", "=", "A-2"}),
                                                    cond("Quantity", "<>", int16_t{0}, "AND")}))),
                     "DocumentNo"),
              QStringList({"A-2"}));
    // A null filter and a default Variant filter both mean no filter: all six rows, the five plus
    // the inserted A-5.
    EXPECT_EQ(open(preparedQueue(Variant::null())).rows.size(), 6u);
    EXPECT_EQ(open(preparedQueue(Variant())).rows.size(), 6u);

    // Count 0 (a reset request) succeeds with the fields and no rows.
    int32_t recsOut = -1;
    // grReset with count 0 returns the field list and no rows, and sets recsOut to 0.
    const DataPacket reset = service->GetRecords(caller, provider, 0, recsOut, grReset);
    EXPECT_EQ(recsOut, 0);
    EXPECT_TRUE(reset.rows.empty());
    EXPECT_EQ(reset.fields.size(), 7u);
}

TEST_F(DataMethods, OrderClauseUsesCheckedColumns) {
    const QString provider = newProvider();
    Variant descr;
    // A lowercase table qualifier is accepted in the order. Rows are sorted by Quantity
    // descending, with Id breaking ties.
    service->RequestData(caller, 500, 0, provider, queueFilter("10", int32_t{1}),
                         "Quantity DESC, printingtail.Id", Variant::null(), descr, 0);
    EXPECT_EQ(column(open(provider), "DocumentNo"), QStringList({"A-1", "A-4", "A-3"}));
}

TEST_F(DataMethods, PrintFormQueryReturnsTheBlob) {
    const QString provider = newProvider();
    Variant descr;
    const Variant filter = conditions({cond("S_AppPrintForms.PrintForm_Id", "=", "3", "AND"),
                                       cond("S_AppPrintForms.Comp_id", "=", "1", "AND"),
                                       cond("S_AppPrintForms.ID", "=", int32_t{7})});
    // Form 155 with query index -1 reads S_AppPrintForms. The three conditions pick company 1's
    // form 3 with ID 7.
    service->RequestData(caller, 155, -1, provider, filter, QString(), Variant::null(), descr, 0);
    const DataPacket packet = open(provider);
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.fields[4].name, QStringLiteral("PrintForm"));
    EXPECT_EQ(packet.fields[4].type, FieldType::Blob);
    // The length 3 is given explicitly so the embedded zero byte stays in the expected value; the
    // blob comes back byte for byte.
    EXPECT_EQ(packet.rows[0][4].toBytes(), QByteArray("\x00\xff\x10", 3));
}

TEST_F(DataMethods, UnknownFormsQueriesAndProvidersAreClearErrors) {
    const QString provider = newProvider();
    Variant descr;
    // Each call throws: an unknown form 501, query index 1 that form 500 lacks, form 999, and a
    // provider name that was never created.
    EXPECT_THROW(
        service->RequestData(caller, 501, 0, provider, Variant::null(), {}, Variant::null(), descr, 1),
        Exception);
    EXPECT_THROW(
        service->RequestData(caller, 500, 1, provider, Variant::null(), {}, Variant::null(), descr, 1),
        Exception);
    EXPECT_THROW(
        service->RequestData(caller, 999, -1, provider, Variant::null(), {}, Variant::null(), descr, 0),
        Exception);
    EXPECT_THROW(
        service->RequestData(caller, 500, 0, "dpNoSuch_1", Variant::null(), {}, Variant::null(), descr, 1),
        Exception);
    int32_t recsOut = 0;
    EXPECT_THROW(service->GetRecords(caller, "dpNoSuch_1", -1, recsOut, 0), Exception);
}

TEST_F(DataMethods, AProviderDroppedForIdlenessIsMadeAnewByItsOwnersRequestOnly) {
    qint64 now = 0;
    ServiceOptions options;
    // The injected clock lets the test move time by hand. The old service is released before a new
    // one opens the same file with these options.
    options.providers.idleMs = 1000;
    options.providerClock = [&now] { return now; };
    service.reset();
    service = std::make_unique<KavrelService>(dir.filePath(QStringLiteral("main.db")), faults, options);
    const QString queue = preparedQueue(queueFilter("10", int32_t{1}));
    const Caller other{2, QStringLiteral("127.0.0.2")};
    QString othersProvider;
    service->CreateDynamicProvider(other, othersProvider, true);
    // Moving exactly idleMs ahead is enough for expireUnused to drop both providers.
    now += 1000;
    service->expireUnused();
    ASSERT_FALSE(service->providers().contains(queue));

    // Record requests and updates on a dropped provider stay errors: only a request prepares it.
    int32_t recsOut = 0;
    EXPECT_THROW(service->GetRecords(caller, queue, -1, recsOut, 0), Exception);
    Variant descr;
    // Returns the exception's message, or "accepted" when RequestData did not throw.
    const auto refusal = [&](const Caller& who, const QString& name) {
        try {
            service->RequestData(who, 500, 0, name, Variant::null(), {}, Variant::null(), descr, 0);
            return QStringLiteral("accepted");
        } catch (const Exception& e) {
            return e.Message();
        }
    };
    const QString unknown = QStringLiteral("\"%1\" does not exist on this server");
    // Another caller using the expired name, this caller using the other caller's name, and a name
    // never made all get the same does-not-exist error. None of these refusals re-creates the
    // provider.
    EXPECT_TRUE(refusal(other, queue).contains(unknown.arg(queue)));
    EXPECT_TRUE(refusal(caller, othersProvider).contains(unknown.arg(othersProvider)));
    EXPECT_TRUE(refusal(caller, "dp1_0123456789abcdef").contains(unknown.arg("dp1_0123456789abcdef")));
    EXPECT_FALSE(service->providers().contains(queue));
    EXPECT_EQ(service->providers().countOf(caller.client), 0);

    // The owner's next refresh, on a later connection, works as if nothing had been dropped.
    const Caller reconnected{9, caller.client};
    service->RequestData(reconnected, 500, 0, queue, queueFilter("10", int32_t{1}), "Quantity DESC",
                         Variant::null(), descr, 1);
    EXPECT_FALSE(descr.isNull());
    const DataPacket packet = service->GetRecords(caller, queue, -1, recsOut, grMetaData);
    EXPECT_EQ(column(packet, "DocumentNo"), QStringList({"A-1", "A-4", "A-3"}));
    DataPacket delta = packet;
    delta.rows = {packet.rows[0]};
    delta.changes = {RowChange::Deleted};
    int32_t errors = -1;
    EXPECT_TRUE(service->ApplyUpdates(caller, queue, delta, 0, errors).empty());
    EXPECT_EQ(queueCount(), 4);
}

TEST_F(DataMethods, AppliedDeletionsRemoveExactlyThoseRows) {
    const QString provider = preparedQueue(queueFilter("10", int32_t{1}));
    DataPacket delta = open(provider);
    // Delete; A-3 stays.
    delta.rows = {delta.rows[0], delta.rows[2]};
    delta.changes = {RowChange::Deleted, RowChange::Deleted};
    int32_t errors = -1;
    // 2147483647 puts no practical limit on errors. rows[0] and rows[2] are A-1 and A-4 in this
    // provider's order, which leaves A-2, A-3 and B-1 in the table.
    EXPECT_TRUE(service->ApplyUpdates(caller, provider, delta, 2147483647, errors).empty());
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(column(open(preparedQueue(Variant::null())), "DocumentNo"), QStringList({"A-2", "A-3", "B-1"}));

    // Applying the same deletions again: each row is an error, nothing else changes.
    EXPECT_EQ(service->ApplyUpdates(caller, provider, delta, 2147483647, errors).size(), 2);
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(queueCount(), 3);
}

TEST_F(DataMethods, TooManyErrorsApplyNothing) {
    const QString provider = preparedQueue(Variant::null());
    DataPacket delta = open(provider);
    delta.rows.resize(3);
    // The Modified row is the one error. With maxErrors 0 a single error is already too many, so
    // neither deletion is applied.
    delta.changes = {RowChange::Deleted, RowChange::Modified, RowChange::Deleted};
    int32_t errors = 0;
    EXPECT_EQ(service->ApplyUpdates(caller, provider, delta, 0, errors).size(), 1);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(queueCount(), 5);

    // With -1 any number of errors is allowed, so the two deletions go through despite the error.
    EXPECT_EQ(service->ApplyUpdates(caller, provider, delta, -1, errors).size(), 1);
    EXPECT_EQ(queueCount(), 3);

    // Without the Id field no row can be identified, so the whole delta is refused with an
    // exception and the table keeps three rows.
    delta.fields.erase(delta.fields.begin()); // no Id any more
    for (auto& row : delta.rows)
        row.erase(row.begin());
    EXPECT_THROW(service->ApplyUpdates(caller, provider, delta, -1, errors), Exception);
    EXPECT_EQ(queueCount(), 3);
}

// A deletion the database refuses (here a trigger) is an error of its own row: the rows before and
// after it in the same delta are deleted, unless the errors exceed the limit. A refusal that ends
// the whole transaction fails the delta as a whole, with nothing applied.
TEST_F(DataMethods, ARefusedDeletionFailsOnlyItsOwnRow) {
    struct Case {
        const char* raise;
        int32_t maxErrors;
        bool raises;
        QStringList left;
    };
    // ABORT and FAIL refuse only the A-3 row. With a limit of 0 that one error cancels every
    // deletion, while ROLLBACK ends the transaction, so ApplyUpdates throws and every row stays.
    const Case cases[] = {
        {"RAISE(ABORT, 'row is locked')", 2147483647, false, {"A-3"}},
        {"RAISE(FAIL, 'row is locked')", -1, false, {"A-3"}},
        {"RAISE(ABORT, 'row is locked')", 0, false, {"A-1", "A-2", "A-3", "B-1", "A-4"}},
        {"RAISE(ROLLBACK, 'row is locked')", -1, true, {"A-1", "A-2", "A-3", "B-1", "A-4"}},
    };
    int fresh = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raise);
        SCOPED_TRACE(c.maxErrors);
        // Each case gets its own database file, so one case's trigger and deletions never reach
        // the next.
        service =
            std::make_unique<KavrelService>(dir.filePath(QStringLiteral("case%1.db").arg(++fresh)), faults);
        fillTestData(service->mainDatabase());
        AppDatabase& db = service->mainDatabase();
        db.run(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON PrintingTail WHEN old.DocumentNo = 'A-3' "
                              "BEGIN SELECT %1; END")
                   .arg(QLatin1String(c.raise)));
        const QString provider = preparedQueue(Variant::null());
        DataPacket delta = open(provider);
        ASSERT_EQ(column(delta, "DocumentNo"), QStringList({"A-1", "A-2", "A-3", "B-1", "A-4"}));
        delta.changes.assign(delta.rows.size(), RowChange::Deleted);
        int32_t errorCount = 0;
        if (c.raises) {
            EXPECT_THROW(service->ApplyUpdates(caller, provider, delta, c.maxErrors, errorCount), Exception);
        } else {
            const auto errors = service->ApplyUpdates(caller, provider, delta, c.maxErrors, errorCount);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errorCount, 1);
            // Index 2 is A-3's position in the delta, the row the trigger refuses.
            EXPECT_EQ(errors[0].rowIndex, 2);
            EXPECT_TRUE(errors[0].message.contains(QStringLiteral("row is locked")))
                << errors[0].message.toStdString();
        }
        EXPECT_EQ(column(open(preparedQueue(Variant::null())), "DocumentNo"), c.left);
    }
}

// What docs/appserver.md says a provider prepared on the print queue costs the server.
TEST_F(DataMethods, AProviderPreparedOnTheQueueCostsAboutTwoAndAHalfKiB) {
    // kMemoryMeasurable is false under AddressSanitizer, so the test is skipped there.
    if (!brenvik::test::kMemoryMeasurable)
        GTEST_SKIP() << "memory is not measured under AddressSanitizer";
    constexpr int kProviders = 10000;
    const Variant filter = conditions({cond("PrintingTail.BusinessGroup_Id", "=", "1", "AND"),
                                       cond("PrintingTail.PrinterNo", "=", int32_t{1})});
    const auto growth = brenvik::test::peakMemoryGrowth([&] {
        for (int i = 0; i < kProviders; ++i) {
            Variant descr;
            service->RequestData(caller, 500, 0, newProvider(), filter, QString(), Variant::null(), descr, 0);
        }
    });
    // An empty result means peakMemoryGrowth could not take a measurement.
    ASSERT_TRUE(growth);
    // Integer division gives bytes per provider; 2560 bytes is 2.5 KiB.
    EXPECT_LE(*growth / kProviders, 2560);
}

} // namespace brenvik::appserver::test
