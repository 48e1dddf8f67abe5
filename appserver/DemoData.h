#pragma once

namespace brenvik::appserver {

class AppDatabase;

// Fills a database that has no company yet with the demo: company 1, business group 1, user "demo"
// with password "demo", the queue form 100 (query 1 over the print queue, with its grid descriptions),
// an invoice and a delivery note (print forms 1 and 2 with their header and line queries 61 and 62,
// and one document of each kind, Ids 1 and 2, issued by company 1 whose seller details stand in
// CompanyDetails) and the print-form query 155. Returns false and changes
// nothing when the database already has a company.
bool fillDemoData(AppDatabase& db);

} // namespace brenvik::appserver
