#pragma once

namespace brenvik::appserver {
class AppDatabase;
}

namespace brenvik::appserver::test {

// One company (1) with business group 10, a second company (2) with group 20, users "ivan" (active,
// password "secret") and "petar" (inactive), the queue form 500 with query 1 over PrintingTail (fields
// described for the grid), query 155 over S_AppPrintForms with two forms, and five queue rows:
// for group 10 printer 1, A-2 for group 10 printer 2, B-1 for group 20 printer 1.
void fillTestData(AppDatabase& db);

} // namespace brenvik::appserver::test
