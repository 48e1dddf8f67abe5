/*
 * Tests ReportLoader::Parse, which turns a JSON report project into a ReportProjectDefinition or
 * throws Exception, and the pixel limits of ReportImageDecoder. Valid inputs are checked value by
 * value. Broken inputs go through LoadError and must fail with a message that starts with "Report
 * definition" and names the fault and where it is. WithItems wraps the given items in a minimal
 * valid project, so an item-level case can fail only on the item under test.
 */
#include "platform/report/ReportLoader.h"
#include "ReportTestData.h"
#include "platform/core/Exception.h"
#include "platform/report/ReportImageDecoder.h"

#include <gtest/gtest.h>

using namespace brenvik;
using test::PngBase64;

namespace {

// A project of one report around the given band items, for cases that need a valid frame.
QByteArray WithItems(const QByteArray& items) {
    // The raw string leaves the items array open. The appended tail closes, in order, the items
    // array, the band, bands, the report, reports and the root object.
    return R"({"format":"brenvik-report","version":1,
        "dataViews":[{"name":"V","connection":"C","fields":[{"name":"F"}]}],
        "reports":[{"name":"R","bands":[{"kind":"detail","height":10,"items":[)" +
           items + "]}]}]}";
}

// Returns the exception's message, or "<loaded>" when parsing succeeds. That marker contains no
// expected fragment and does not start with "Report definition", so a case that wrongly loads
// fails both checks.
QString LoadError(const QByteArray& blob) {
    try {
        ReportLoader::Parse(blob);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<loaded>");
}

} // namespace

TEST(ReportLoader, ReadsTheExampleInvoice) {
    const ReportProjectDefinition project = ReportLoader::Parse(test::InvoiceProjectBytes());
    ASSERT_EQ(project.reports.size(), 1u);
    const ReportDefinition& invoice = project.reports[0];
    EXPECT_EQ(invoice.name, "Invoice");
    // The description is kept as raw text, and only its start is compared.
    EXPECT_TRUE(invoice.description.startsWith("H;;61;Id|=|Document_Id|AND##"));
    // The page size is in millimetres, matching the 210 mm paper width used by the render tests.
    EXPECT_EQ(invoice.pageSize, QSizeF(210, 297));
    ASSERT_EQ(project.dataViews.size(), 2u);
    EXPECT_EQ(project.dataViews[1].connection, "L");
    EXPECT_EQ(project.dataViews[0].fields[1].type, ReportFieldType::Date);
    EXPECT_EQ(invoice.bands[3].dataView, "Lines");
    // Non-ASCII text survives parsing as UTF-8.
    EXPECT_EQ(invoice.bands[1].items[0].text, QStringLiteral("ФАКТУРА"));
}

// An empty band of no height (a page header left blank) is taken as it is.
TEST(ReportLoader, TakesAnEmptyBandOfNoHeight) {
    // The page header has no items key and the footer has an empty items array, and both load at
    // height 0. A zero-height band that does hold items is refused in RefusesBrokenProjects.
    const auto project = ReportLoader::Parse(
        R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","bands":[{"kind":"pageHeader","height":0},
            {"kind":"detail","height":5,"items":[]},{"kind":"pageFooter","height":0,"items":[]}]}]})");
    ASSERT_EQ(project.reports[0].bands.size(), 3u);
    EXPECT_EQ(project.reports[0].bands[0].height, 0.0);
    EXPECT_EQ(project.reports[0].bands[2].height, 0.0);
}

// wordWrap is a fit of its own: true wraps and grows, false keeps one line and shrinks.
TEST(ReportLoader, ReadsWordWrapAsTheFitItNames) {
    const struct {
        const char* keys;
        ReportTextFit fit;
    } cases[] = {
        {"", ReportTextFit::Auto},
        {R"(,"wordWrap":true)", ReportTextFit::Grow},
        {R"(,"wordWrap":false)", ReportTextFit::Shrink},
        {R"(,"wordWrap":false,"fit":"shrink")", ReportTextFit::Shrink},
        {R"(,"wordWrap":true,"fit":"grow")", ReportTextFit::Grow},
        {R"(,"fit":"shrink")", ReportTextFit::Shrink},
    };
    // Each case is a field item on view V. With no key the fit is Auto. An explicit fit that
    // agrees with wordWrap is accepted, while a contradicting one is refused in
    // RefusesBrokenProjects.
    for (const auto& c : cases) {
        const auto project = ReportLoader::Parse(
            WithItems(R"({"type":"field","x":0,"y":0,"width":1,"height":1,"dataView":"V","field":"F")" +
                      QByteArray(c.keys) + "}"));
        EXPECT_EQ(project.reports[0].bands[0].items[0].fit, c.fit) << c.keys;
    }
}

TEST(ReportLoader, DecodesAnEmbeddedImage) {
    const auto project =
        ReportLoader::Parse(WithItems(R"({"type":"image","x":0,"y":0,"width":10,"height":5,"data":")" +
                                      PngBase64(3, 2).toLatin1() + "\"}"));
    // The item holds the decoded image, whose size is its 3 by 2 pixels and not the 10 by 5 box it
    // is drawn in.
    EXPECT_EQ(project.reports[0].bands[0].items[0].image.size(), QSize(3, 2));
}

// Every broken project is refused with a message that says what is wrong and where.
TEST(ReportLoader, RefusesBrokenProjects) {
    // Forty nested arrays against a depth limit of 16. The expected message is about nesting, not
    // about an array at the top, so depth is checked before the top value's kind.
    const QByteArray deep = QByteArray(40, '[') + QByteArray(40, ']');
    QByteArray manyItems;
    // The loop runs from 0 through kMaxItems inclusive, building kMaxItems + 1 text items, one
    // over the limit. The first item gets no leading comma.
    for (int i = 0; i <= ReportLoader::kMaxItems; ++i)
        manyItems +=
            QByteArray(i ? "," : "") + R"({"type":"text","x":0,"y":0,"width":1,"height":1,"text":"a"})";
    // "blanks" reports empty, so whitespace-only input counts as empty. Yet "too large" is also
    // all spaces, kMaxBytes + 1 of them, and reports its size, so the size limit is checked before
    // emptiness.
    const struct {
        // "duplicate report" uses A and a, so report names, like view field names, must differ
        // other than by case. In "margins fill the page", 10 + 10 on a 20-wide page leaves no
        // width.
        const char* name;
        // Keys are checked against the item's own type: text on a line item is an unknown key. A
        // file key on an image is unknown as well, so an image comes only from its data key.
        QByteArray blob;
        // The image cases: "%%%" is not base64. A PNG 5000 pixels wide is over the 4096 side
        // limit. The first 80 base64 characters of a 64 by 64 PNG give a truncated image, and its
        // error names the embedded image.
        const char* message;
    } cases[] = {
        {"empty", "", "empty"},
        {"blanks", "  \n ", "empty"},
        {"not json", "PK\x03\x04 binary", "not valid JSON"},
        {"truncated", R"({"format":"brenvik-report","version":1,"reports":[)", "not valid JSON"},
        {"array at top", "[]", "must be a JSON object"},
        {"too deep", deep, "nested deeper than 16"},
        {"too large", QByteArray(ReportLoader::kMaxBytes + 1, ' '), "larger than"},
        {"wrong format", R"({"format":"other","version":1,"reports":[]})",
         "format: must be \"brenvik-report\""},
        {"newer version", R"({"format":"brenvik-report","version":2,"reports":[]})", "version not supported"},
        {"no reports", R"({"format":"brenvik-report","version":1})", "\"reports\" is missing"},
        {"unknown key", R"({"format":"brenvik-report","version":1,"reports":[],"script":"x"})",
         "unknown key \"script\""},
        {"report without name", R"({"format":"brenvik-report","version":1,"reports":[{}]})",
         "reports[0]: \"name\" is missing"},
        {"duplicate report",
         R"({"format":"brenvik-report","version":1,"reports":[{"name":"A"},{"name":"a"}]})",
         "a second report named"},
        {"name not text", R"({"format":"brenvik-report","version":1,"reports":[{"name":5}]})",
         "reports[0].name: must be text"},
        {"margins fill the page",
         R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","page":{"width":20,"height":20,"margins":{"left":10,"right":10}}}]})",
         "margins leave no room"},
        {"negative size",
         R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","page":{"width":-5}}]})",
         "page.width: must lie between"},
        {"band too tall",
         R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","bands":[{"kind":"detail","height":290}]}]})",
         "taller than the printable page"},
        {"band of no height with items",
         R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","bands":[{"kind":"detail","height":0,"items":[{"type":"line","x1":0,"y1":0,"x2":5,"y2":0}]}]}]})",
         "bands[0].height: must be greater than 0 for a band with items"},
        {"wrapping text that shrinks",
         WithItems(
             R"({"type":"text","x":0,"y":0,"width":1,"height":1,"text":"a","wordWrap":true,"fit":"shrink"})"),
         "wordWrap: true contradicts the fit \"shrink\""},
        {"unwrapped text that grows",
         WithItems(
             R"({"type":"text","x":0,"y":0,"width":1,"height":1,"text":"a","wordWrap":false,"fit":"grow"})"),
         "wordWrap: false contradicts the fit \"grow\""},
        {"main view not declared",
         R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","mainDataView":"X"}]})",
         "mainDataView: no data view named \"X\""},
        {"unknown fit",
         WithItems(R"({"type":"text","x":0,"y":0,"width":1,"height":1,"text":"a","fit":"clip"})"),
         "fit: must be one of grow, shrink"},
        {"floor above the font",
         WithItems(R"({"type":"text","x":0,"y":0,"width":1,"height":1,"text":"a","minFontSize":12})"),
         "minFontSize: must not be larger than the font size"},
        {"two page headers",
         R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","bands":[{"kind":"pageHeader","height":5},{"kind":"pageHeader","height":5}]}]})",
         "at most one page header"},
        {"unknown band",
         R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","bands":[{"kind":"group","height":5}]}]})",
         "kind: must be one of"},
        {"data view on a summary",
         R"({"format":"brenvik-report","version":1,"dataViews":[{"name":"V","connection":"C"}],"reports":[{"name":"R","bands":[{"kind":"summary","height":5,"dataView":"V"}]}]})",
         "only a detail band repeats"},
        {"undeclared data view",
         R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","bands":[{"kind":"detail","height":5,"dataView":"X"}]}]})",
         "no data view named \"X\""},
        {"duplicate view field",
         R"({"format":"brenvik-report","version":1,"dataViews":[{"name":"V","connection":"C","fields":[{"name":"A"},{"name":"a"}]}],"reports":[]})",
         "a second field named"},
        {"unknown field type",
         R"({"format":"brenvik-report","version":1,"dataViews":[{"name":"V","connection":"C","fields":[{"name":"A","type":"ole"}]}],"reports":[]})",
         "unknown field type \"ole\""},
        {"unknown item", WithItems(R"({"type":"script","x":0,"y":0,"width":1,"height":1})"),
         "type: must be one of"},
        {"file reference",
         WithItems(R"({"type":"image","x":0,"y":0,"width":1,"height":1,"file":"/etc/passwd"})"),
         "unknown key \"file\""},
        {"key of another item kind", WithItems(R"({"type":"line","x1":0,"y1":0,"x2":1,"y2":1,"text":"a"})"),
         "unknown key \"text\""},
        {"missing coordinate", WithItems(R"({"type":"text","x":0,"width":1,"height":1,"text":"a"})"),
         "\"y\" is missing"},
        {"field of no view",
         WithItems(R"({"type":"field","x":0,"y":0,"width":1,"height":1,"dataView":"W","field":"F"})"),
         "no data view named \"W\""},
        {"bad colour", WithItems(R"({"type":"box","x":0,"y":0,"width":1,"height":1,"color":"red"})"),
         "#rrggbb"},
        {"font too big",
         WithItems(R"({"type":"text","x":0,"y":0,"width":1,"height":1,"text":"a","font":{"size":5000}})"),
         "font.size: must lie between"},
        {"image not base64", WithItems(R"({"type":"image","x":0,"y":0,"width":1,"height":1,"data":"%%%"})"),
         "not valid base64"},
        {"image not png",
         WithItems(R"({"type":"image","x":0,"y":0,"width":1,"height":1,"data":"R0lGODlhAQABAAAAACw="})"),
         "neither PNG nor JPEG"},
        {"image too wide",
         WithItems(R"({"type":"image","x":0,"y":0,"width":1,"height":1,"data":")" +
                   PngBase64(5000, 1).toLatin1() + "\"}"),
         "exceeds 4096 pixels a side"},
        {"image cut short",
         WithItems(R"({"type":"image","x":0,"y":0,"width":1,"height":1,"data":")" +
                   PngBase64(64, 64).left(80).toLatin1() + "\"}"),
         "embedded image"},
        {"too many items", WithItems(manyItems), "more than 20000"},
    };
    // On failure the case name and the actual message are printed beside the check.
    for (const auto& c : cases) {
        const QString message = LoadError(c.blob);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message)))
            << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.startsWith("Report definition")) << c.name << ": " << message.toStdString();
    }
}

TEST(ReportLoader, BoundsThePixelsOfAllImagesOfAProject) {
    // One decoder keeps a running pixel total across Decode calls, and that total is what the
    // project-wide bound limits.
    ReportImageDecoder decoder;
    const QString big = PngBase64(ReportImageDecoder::kMaxSide, ReportImageDecoder::kMaxSide);
    const qint64 perImage = qint64(ReportImageDecoder::kMaxSide) * ReportImageDecoder::kMaxSide;
    int decoded = 0;
    try {
        // Decode throws before ++decoded runs, so decoded counts only accepted images. For
        // example, if the budget held the pixels of 2.5 full-size images, two would decode, the
        // third would throw, and decoded would be 2, the integer quotient checked below.
        for (; decoded < 10; ++decoded)
            decoder.Decode(big, "img");
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("pixels in all"));
    }
    EXPECT_EQ(decoded, ReportImageDecoder::kMaxPixelsPerProject / perImage);
}
