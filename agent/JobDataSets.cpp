// The data sets of a print job: over new dynamic providers of the server, one per report binding,
// each exposed to the report under its binding's data-connection name.
#include "agent/DataSetReportConnection.h"
#include "agent/QueueRow.h"
#include "agent/ReportBindings.h"
#include "agent/uDM.h"
#include "foundations/ErrLogUtils.h"
#include "server_access/IncFetching.h"

namespace brenvik {

// Makes a data set over a new dynamic provider and, with DoRequestData and a positive SQL_ID, has
// the server fill that provider and opens the set. On an Exception its text goes to CreateCDSError
// and nullptr is returned; the caller owns a returned set.
TIncClientDataSet* TDM::CreateCDS(int32_t SQL_ID, const Variant& FilterString, const Variant& Paramas,
                                  bool DoRequestData, int32_t dsIndex) {
    std::unique_ptr<TIncClientDataSet> cds;
    CreateCDSError.clear();
    try {
        QString providerName;
        ServerMethods().CreateDynamicProvider(providerName, true);
        cds = std::make_unique<TIncClientDataSet>(this);
        cds->setRemoteServer(&dsProviderConnection);
        cds->setName(QStringLiteral("cds") + providerName);
        cds->setProviderName(providerName);
        cds->Close();
        // With DoRequestData false or an SQL_ID of 0 or less, the set stays closed with only its
        // provider named.
        if (DoRequestData && SQL_ID > 0) {
            Variant fieldDescr;
            ServerMethods().RequestData(SQL_ID, dsIndex, providerName, FilterString, QString(), Paramas,
                                        fieldDescr, 0);
            cds->Open();
        }
    } catch (const Exception& e) {
        // The caller fails when it uses the missing data set, naming why; a half-made one is not kept.
        CreateCDSError = e.Message();
        return nullptr;
    }
    return cds.release();
}

std::unique_ptr<ClientDataSet> TDM::CreatePFDataSet(const QString& AName, int32_t SQL_ID,
                                                    const Variant& Filter) {
    // Data set index -1 and no parameters. A null result becomes an Exception naming the query,
    // the first 80 characters of the connection name and the creation error.
    std::unique_ptr<ClientDataSet> cds(CreateCDS(SQL_ID, Filter, Variant::null(), true, -1));
    if (!cds)
        throw Exception(
            QStringLiteral("The data set of query %1 for the data connection \"%2\" could not be made: %3")
                .arg(SQL_ID)
                .arg(AName.left(80), CreateCDSError));
    // Not deleted here: it is a child of the data set and goes with it, and its name is what the
    // report's data views match.
    auto* connection = new DataSetReportConnection(RvProject.Connections(), *cds);
    connection->SetName(AName);
    return cds;
}

QString TDM::FormPlace(const ClientDataSet& DS) const {
    const Field* printForm = DS.FindField(QStringLiteral("PrintForm_Id"));
    return QStringLiteral("print form %1, report \"%2\"")
        .arg(printForm ? printForm->AsString() : QString(), RvProject.SelectedReport());
}

// Makes one data set per binding of the selected report and keeps each in CreatedCDS. Returns 0,
// or -1 after logging when a binding fails; sets made before the failure stay in CreatedCDS.
int TDM::ConnectPFDataSets(ClientDataSet& DS) {
    int result = 0;
    try {
        const auto rowField = [&DS](const QString& name) {
            const Field* field = DS.FindField(name);
            if (!field)
                throw Exception(QStringLiteral("the queue row has no field \"%1\"").arg(name));
            return field->AsString();
        };
        for (const ReportBinding& binding : ParseReportBindings(RvProject.ReportDesc())) {
            Variant filter = Variant::null();
            // A written filter takes values from the queue row. Without one, the query's base
            // table is looked up and its Id matched to the row's Id: base table Docs gives
            // [["Docs.Id", "=", rowId, ""]].
            if (!binding.filterText.isEmpty()) {
                filter = BindingFilter(binding, rowField);
            } else {
                Variant resultValues;
                const Variant baseTableOfQuery = Variant::arrayOf({Variant::arrayOf(
                    {Variant("Id"), Variant("="), Variant(binding.queryId), Variant(QString())})});
                // If the lookup does not return 1, the filter stays null.
                if (ServerMethods().RequestValue(0, QStringLiteral("S_QueryList"),
                                                 QStringLiteral("BaseTable"), baseTableOfQuery, resultValues,
                                                 false) == 1)
                    filter = Variant::arrayOf(
                        {Variant::arrayOf({Variant(varToStr(resultValues) + ".Id"), Variant("="),
                                           Variant(rowField(QStringLiteral("Id"))), Variant(QString())})});
            }
            // Checked after the filter, so a bad query id raises an Exception that is caught below
            // like other binding errors.
            const int32_t queryId = BindingQueryId(binding);
            CreatedCDS.push_back(CreatePFDataSet(binding.connectionName, queryId, filter));
        }
    } catch (const Exception& e) {
        // The form's author finds the binding by its row, form and report.
        TELException(QStringLiteral("Queue row %1, %2: %3").arg(QueueRowId(DS), FormPlace(DS), e.Message()),
                     QStringLiteral("TDM.ConnectPFDataSets"));
        result = -1;
    }
    return result;
}

} // namespace brenvik
