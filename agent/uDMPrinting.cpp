// The data module's printing of queued documents: a row printed with the print form kept for it.
#include "agent/DataSetRecordFields.h"
#include "agent/QueueRow.h"
#include "agent/uDM.h"
#include "foundations/ErrLogUtils.h"
#include "foundations/ReportParams.h"
#include "platform/report/CupsPrintJob.h"
#include "server_access/IncFetching.h"

#include <QStringList>

namespace brenvik {

namespace {

// The server query that returns print forms.
constexpr int32_t kPrintFormsQuery = 155;
// How long an end requested during the deletion of an accepted job's row waits for the server.
constexpr int kOwedDeletionMs = 20000;
const QString kMayPrintAgain = QStringLiteral("the row may print again at the next start");

Variant Condition(const QString& field, const Variant& value, const QString& conjunction) {
    return Variant::arrayOf({Variant(field), Variant("="), value, Variant(conjunction)});
}

// Runs the job's clean-up however the job ends.
template <class F> class Finally {
public:
    explicit Finally(F f) : m_f(std::move(f)) {}
    ~Finally() { m_f(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F m_f;
};

} // namespace

ClientDataSet* TDM::AmountsDataSet(ClientDataSet* printForm) const {
    for (const auto& cds : CreatedCDS)
        if (cds->FindField(QStringLiteral("TotalVAT_LCY")) || cds->FindField(QStringLiteral("TotalVAT")))
            return cds.get();
    return printForm;
}

QStringList TDM::ApplyDeletions(ClientDataSet& DS, const QString& procName) {
    const QStringList reasons = SendDeletions(DS, true);
    for (const QString& reason : reasons)
        TELException(reason, procName);
    return reasons;
}

QStringList TDM::SendDeletions(ClientDataSet& DS, bool restore) {
    const auto leaveChangeLog = [&] { restore ? DS.CancelUpdates() : DS.MergeChangeLog(); };
    QStringList reasons;
    try {
        const int errorCount = DS.ApplyUpdates(2147483647);
        reasons = DS.LastApplyErrors();
        if (errorCount > 0 && reasons.isEmpty())
            reasons << QStringLiteral("The server applied none of the deletions");
    } catch (const Exception& e) {
        reasons << e.Message();
    } catch (...) {
        leaveChangeLog();
        throw;
    }
    leaveChangeLog();
    return reasons;
}

void TDM::DeletePrintedRow(ClientDataSet& DS) {
    const QString id = QueueRowId(DS);
    DS.Delete();
    const QStringList refusals = SendDeletions(DS, false);
    if (refusals.isEmpty()) {
        m_undeletedRows.erase(id);
        return;
    }
    // A refusal that lasts is logged once per row and text, not at every tick.
    QSet<QString> unremembered;
    QSet<QString>& logged = id.isEmpty() ? unremembered : m_undeletedRows[id];
    for (const QString& refusal : refusals)
        if (!logged.contains(refusal)) {
            TELException(QStringLiteral("Queue row %1 was printed, but the server did not delete it: %2. The "
                                        "row may print again: this run only tries its deletion again, a "
                                        "restart prints it")
                             .arg(id, refusal),
                         QStringLiteral("TDM.PrintSpecificRecord"));
            logged.insert(refusal);
        }
}

bool TDM::AbandonServerCall() {
    if (!m_host.Terminated())
        return false;
    if (!m_owingDeletion)
        return true;
    if (m_owedDeletionDeadline.isForever())
        m_owedDeletionDeadline.setRemainingTime(kOwedDeletionMs);
    m_owedDeletionAbandoned = m_owedDeletionDeadline.hasExpired();
    return m_owedDeletionAbandoned;
}

void TDM::DeleteAcceptedRow(ClientDataSet& DS) {
    const QString id = QueueRowId(DS);
    m_owedRowId = id;
    m_owingDeletion = true;
    m_owedDeletionAbandoned = false;
    m_owedDeletionDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    const Finally owedNoMore([this] { m_owingDeletion = false; });
    DeletePrintedRow(DS);
    if (m_owedDeletionAbandoned)
        TELException(QStringLiteral("The server did not answer the deletion of printed row %1 within %2 s of "
                                    "the end request; %3")
                         .arg(id)
                         .arg(kOwedDeletionMs / 1000)
                         .arg(kMayPrintAgain),
                     QStringLiteral("TDM.PrintSpecificRecord"));
}

void TDM::EndAtOnce() {
    if (m_owingDeletion)
        TELException(
            QStringLiteral("The program was ended at once before the server answered the deletion of "
                           "printed row %1; %2")
                .arg(m_owedRowId, kMayPrintAgain),
            QStringLiteral("TDM.PrintSpecificRecord"));
    LogStopped();
}

void TDM::RetryDeletion(ClientDataSet& DS) {
    // As for a print: the queue has no provider to send the deletion through.
    if (m_queueNeedsProvider)
        return;
    DeletePrintedRow(DS);
}

void TDM::SettleJobInDoubt(ClientDataSet& DS, bool printerTakesJobs) {
    // As for a print: the queue has no provider to send a deletion through.
    if (m_queueNeedsProvider)
        return;
    const QString id = QueueRowId(DS);
    const JobInDoubtOf job = m_jobsInDoubt.at(id);
    const JobHolding holding = CupsPrintJob::Settle(job.printer, job.jobId, RvSystem.GetCupsWait());
    if (holding == JobHolding::Unknown)
        return;
    m_jobsInDoubt.erase(id);
    const bool whole = holding == JobHolding::Whole;
    TELException(QStringLiteral("CUPS now says that it holds %1 the document of job %2 for printer \"%3\"; "
                                "queue row %4 %5")
                     .arg(whole ? QStringLiteral("the whole of") : QStringLiteral("only part of"))
                     .arg(job.jobId)
                     .arg(job.printer, id,
                          whole ? QStringLiteral("counts as printed and is deleted")
                                : QStringLiteral("is printed again (the job was cancelled)")),
                 QStringLiteral("TDM.PrintSpecificRecord"));
    if (whole) {
        const BusyScope busy(*this);
        const DialogHost::EndHold endHold(m_host);
        m_handedOver.Add(QueueRowDocument(DS), job.printer, {job.jobId});
        DeleteAcceptedRow(DS);
    } else if (printerTakesJobs) {
        PrintSpecificRecord(DS);
    }
}

bool TDM::OfferedThisTick(const QString& id, QSet<QString>& offered) {
    const QString procName = QStringLiteral("TDM.tmrGetRecordsTimer");
    // The queue's key is a whole number: a row without one cannot be matched by its deletion.
    if (!IsUsableQueueRowId(id)) {
        QStringList values;
        for (int i = 0; i < cdsPrintingTail.FieldCount(); ++i) {
            const Field& field = cdsPrintingTail.Fields(i);
            values << field.FieldName() + '=' + field.AsString();
        }
        LogOncePerRun(QStringLiteral("A queue row without a usable Id (a whole number) is not printed, "
                                     "since it could not be deleted afterwards: %1")
                          .arg(values.join(QStringLiteral(", "))),
                      procName);
        return false;
    }
    if (offered.contains(id)) {
        LogOncePerRun(QStringLiteral("The queue holds Id %1 more than once; it is printed once").arg(id),
                      procName);
        return false;
    }
    offered.insert(id);
    return true;
}

void TDM::LogOncePerRun(const QString& message, const QString& procName) {
    if (!m_loggedOnce.contains(message)) {
        m_loggedOnce.insert(message);
        TELException(message, procName);
    }
}

void TDM::ForgetRowsGoneFromQueue() {
    const Field* id = cdsPrintingTail.FindField(QStringLiteral("Id"));
    if ((m_undeletedRows.empty() && m_jobsInDoubt.empty()) || !id || !cdsPrintingTail.ProviderEOF())
        return;
    QSet<QString> queued;
    for (int row = 0; row < cdsPrintingTail.RecordCount(); ++row)
        queued.insert(varToStr(cdsPrintingTail.valueAt(row, id->column())));
    const auto gone = [&queued](const auto& row) { return !queued.contains(row.first); };
    std::erase_if(m_undeletedRows, gone);
    std::erase_if(m_jobsInDoubt, gone);
}

bool TDM::PrinterTakesJobs() {
    if (RvSystem.DefaultDest() != ReportSystem::Destination::Printer)
        return true;
    const Field* id = cdsPrintingTail.FindField(QStringLiteral("Id"));
    int waiting = 0;
    for (int row = 0; row < cdsPrintingTail.RecordCount(); ++row) {
        const QString rowId = id ? varToStr(cdsPrintingTail.valueAt(row, id->column())) : QString();
        if (!m_undeletedRows.contains(rowId) && !m_jobsInDoubt.contains(rowId))
            ++waiting;
    }
    if (waiting == 0)
        return true;
    PrinterDevice& device = RvSystem.Device();
    const std::optional<bool> accepts = device.AcceptsJobs();
    if (!accepts)
        return true;
    const QString procName = QStringLiteral("TDM.tmrGetRecordsTimer");
    const QString printer = device.DeviceName();
    if (*accepts) {
        if (!m_refusingPrinter.isEmpty())
            TELException(
                QStringLiteral("Printer \"%1\" accepts jobs again; the waiting documents are printed")
                    .arg(m_refusingPrinter),
                procName);
        m_refusingPrinter.clear();
        return true;
    }
    if (m_refusingPrinter != printer)
        TELException(QStringLiteral("Printer \"%1\" does not accept jobs; %2 until it does")
                         .arg(printer, waiting == 1
                                           ? QStringLiteral("1 queued document waits")
                                           : QStringLiteral("%1 queued documents wait").arg(waiting)),
                     procName);
    m_refusingPrinter = printer;
    return false;
}

void TDM::PrintFailed(const QString& reason) {
    TELException(reason, QStringLiteral("TDM.PrintSpecificRecord"));
    emit printFailed(reason);
}

void TDM::PrintSpecificRecord(ClientDataSet& DS) {
    const Field* printFormField = DS.FindField(QStringLiteral("PrintForm_Id"));
    if (!printFormField || printFormField->AsString().isEmpty())
        return;
    // The queue has no provider (it went with a lost connection): the row could be printed but not
    // deleted, so it waits for the next refresh, which gives the queue a new provider.
    if (&DS == &cdsPrintingTail && m_queueNeedsProvider) {
        PrintFailed(QStringLiteral("Връзката със сървъра беше прекъсната: опреснете опашката и "
                                   "печатайте отново"));
        return;
    }

    // A tick that comes while the job waits (on the server, on the error box) must not start a
    // second job on the same report project.
    BusyScope busy(*this);
    // The job's questions to the print system (the printer, its copies) run the event loop too.
    const CupsEventsRun windowsPaint;
    // An end requested meanwhile lets the job finish what it must: a job that CUPS has not accepted
    // is given up (and cancelled in CUPS), the deletion of an accepted one's row is waited for.
    const DialogHost::EndHold endHold(m_host);
    std::unique_ptr<TIncClientDataSet> printForm;
    const Finally cleanUp([this, &printForm] {
        RvProject.SetActive(false);
        RvProject.Close();
        CreatedCDS.clear();
        printForm.reset();
    });
    try {
        const QString printFormId = DS.FieldByName(QStringLiteral("PrintForm_Id")).AsString();
        Variant resultValues;
        ServerMethods().RequestValue(
            0, QStringLiteral("S_AppPrintForms"), QStringLiteral("ID"),
            Variant::arrayOf(
                {Condition(QStringLiteral("S_AppPrintForms.Comp_Id"), Variant(pblComp_Id), "AND"),
                 Condition(QStringLiteral("S_AppPrintForms.PrintForm_Id"), Variant(printFormId), QString())}),
            resultValues, false);
        printForm.reset(CreateCDS(
            kPrintFormsQuery,
            Variant::arrayOf(
                {Condition(QStringLiteral("S_AppPrintForms.PrintForm_Id"), Variant(printFormId), "AND"),
                 Condition(QStringLiteral("S_AppPrintForms.Comp_id"), Variant(pblComp_Id), "AND"),
                 Condition(QStringLiteral("S_AppPrintForms.ID"), resultValues, QString())}),
            Variant::null(), true, -1));
        if (!printForm)
            throw Exception(QStringLiteral("The print form %1 could not be fetched from the server: %2")
                                .arg(printFormId, CreateCDSError));
        if (printForm->RecordCount() == 0) {
            printForm->Close();
            // The row stays and is offered at every tick: said once, not each time.
            LogOncePerRun(
                QStringLiteral("Queue row %1 names print form %2, which the server does not have for "
                               "company %3 (S_AppPrintForms.PrintForm_Id); the row stays in the queue")
                    .arg(QueueRowId(DS), printFormId, pblComp_Id),
                QStringLiteral("TDM.PrintSpecificRecord"));
            return;
        }
        printForm->First();
        const QByteArray blob = printForm->FieldByName(QStringLiteral("PrintForm")).AsBytes();
        printForm->Close();

        RvProject.LoadRaveBlob(blob);
        RvProject.SetActive(true);
        QStringList reportList;
        RvProject.GetReportList(reportList, false);
        RvSystem.SystemPreview().FormState = Qt::WindowMaximized;
        if (reportList.isEmpty() || !RvProject.SelectReport(reportList.first(), false)) {
            m_host.ShowError(QStringLiteral("Грешка при зареждане на печатна форма!"));
            return;
        }
        if (ConnectPFDataSets(DS) != 0)
            return;

        // The amounts in words come from the document's totals, on the first record of the first
        // job data set that has them; the print form's data set, closed by now, has none.
        ClientDataSet* amounts = AmountsDataSet(printForm.get());
        if (amounts->Active())
            amounts->First();
        SetReportParams(&RvProject, DataSetRecordFields(amounts));
        RvSystem.SystemSetups() &= ~ReportSystem::Setups(ReportSystem::Setup::AllowSetup);

        const int quantity = QueueRowQuantity(DS, QueueRowId(DS));
        const int asked = quantity == 0 ? 1 : quantity;
        RvSystem.Device().SetCopies(asked);
        RvSystem.SystemPrinter().Copies = RvSystem.Device().Copies();
        if (asked > RvSystem.SystemPrinter().Copies) {
            // Never cut silently: the asked copies are printed, in as many jobs as the printer needs
            // (a number beyond any sense is refused by the report system, and logged then).
            const int perJob = RvSystem.SystemPrinter().Copies;
            const size_t jobs = ReportSystem::JobCopies(asked, perJob).size();
            if (jobs <= size_t(ReportSystem::kMaxJobs))
                TELException(
                    QStringLiteral("Quantity %1 is more than the %2 copies printer \"%3\" makes of one "
                                   "job; it is printed as %4 jobs")
                        .arg(asked)
                        .arg(perJob)
                        .arg(RvSystem.Device().DeviceName())
                        .arg(jobs),
                    QStringLiteral("TDM.PrintSpecificRecord"));
            RvSystem.SystemPrinter().Copies = asked;
        }

        for (const auto& view : RvProject.ProjMan().DataViews())
            for (const QString& note : view->RefreshFields())
                LogOncePerRun(QStringLiteral("In %1, %2").arg(FormPlace(DS), note),
                              QStringLiteral("TDM.PrintSpecificRecord"));
        try {
            RvProject.Execute();
            if (!RvSystem.LastJobIds().empty())
                m_handedOver.Add(QueueRowDocument(DS), RvSystem.Device().DeviceName(), RvSystem.LastJobIds());
            // Printed at the user's asking: a job in doubt of this row no longer holds it back.
            m_jobsInDoubt.erase(QueueRowId(DS));
        } catch (const JobInDoubt& e) {
            // Printing the row again could print it twice; asked again at the next ticks.
            const QString id = QueueRowId(DS);
            if (m_host.Terminated() || id.isEmpty()) {
                PrintFailed(QStringLiteral("%1; %2").arg(e.Message(), kMayPrintAgain));
            } else {
                m_jobsInDoubt[id] = {e.Printer(), e.JobId()};
                PrintFailed(QStringLiteral("%1; queue row %2 is not printed again until CUPS says")
                                .arg(e.Message(), id));
            }
            return;
        } catch (const PartlyPrinted& e) {
            // Printing the row again would print the released copies twice.
            TELException(e.Message() + QStringLiteral(". Row %1 is deleted so that no copy prints twice; the "
                                                      "copies not printed must be printed by hand")
                                           .arg(QueueRowId(DS)),
                         QStringLiteral("TDM.PrintSpecificRecord"));
        }
        DeleteAcceptedRow(DS);
    } catch (const Exception& e) {
        // A job stopped because the server ended the login: the loss is logged once, and the row
        // prints after the next tick's new login.
        if (m_loginLost)
            emit printFailed(e.Message());
        else
            PrintFailed(e.Message());
    }
}

} // namespace brenvik
