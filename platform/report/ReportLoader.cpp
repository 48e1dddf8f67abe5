/*
 * Parses report project JSON into a ReportProjectDefinition, refusing anything outside the format.
 * It checks byte size, blank input and nesting depth first, and only then hands the bytes to the
 * JSON parser. Node wraps each object, rejects keys it does not know and reads typed,
 * range-checked values. Loader walks root, data views, reports, bands and items in that order,
 * sharing across one project the data view names, an item count and an image pixel budget. Every
 * problem throws an Exception whose text names the JSON path, such as reports[0].bands[2].height.
 */
#include "platform/report/ReportLoader.h"

#include "platform/core/Exception.h"
#include "platform/report/ReportImageDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace brenvik {

namespace {

// Upper bound for page sizes, margins, band heights and item coordinates alike.
constexpr double kMaxLength = 2000.0; // mm; larger than any paper
// Upper bound for the pen width of lines and boxes.
constexpr double kMaxPen = 20.0;

// An empty path names the document itself. For example, "reports[1]" gives "Report definition:
// reports[1]".
QString Where(const QString& path) {
    return QStringLiteral("Report definition: %1").arg(path.isEmpty() ? QStringLiteral("top") : path);
}

// Only builds the exception; callers throw it, so the compiler sees each throw.
Exception Fault(const QString& path, const QString& what) {
    return Exception(QStringLiteral("%1: %2").arg(Where(path), what));
}

// Refuses nesting deeper than the format can hold before the JSON parser recurses into it.
void CheckNesting(const QByteArray& bytes) {
    // Brackets are counted only outside strings, so text such as "[[[" inside a value adds no
    // depth.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            // The backslash skips the next byte, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // The count rises on each opening bracket and is checked at once, so the fault comes
            // at the first bracket that goes too deep.
            if (++depth > ReportLoader::kMaxDepth)
                throw Fault(QString(),
                            QStringLiteral("nested deeper than %1 levels").arg(ReportLoader::kMaxDepth));
        } else if (c == '}' || c == ']') {
            // A closing bracket lowers the depth again, so siblings at the same level never add
            // up.
            --depth;
        }
    }
}

// Typed, checked access to one JSON object, with the path used in messages.
class Node {
public:
    // Every key must be "comment" or one of the allowed keys, so "comment" is accepted in any
    // object. The unknown key is cut to 80 characters in the message.
    Node(QJsonObject object, QString path, std::initializer_list<const char*> allowed)
        : m_object(std::move(object)), m_path(std::move(path)) {
        for (auto it = m_object.begin(); it != m_object.end(); ++it) {
            bool known = it.key() == QLatin1String("comment");
            for (const char* key : allowed)
                known = known || it.key() == QLatin1String(key);
            if (!known)
                throw Fault(m_path, QStringLiteral("unknown key \"%1\"").arg(it.key().left(80)));
        }
    }

    const QString& Path() const { return m_path; }
    // For example, path "reports[0].page" and key "width" give "reports[0].page.width".
    QString At(const char* key) const { return Join(m_path, QString::fromLatin1(key)); }
    bool Has(const char* key) const { return m_object.contains(QLatin1String(key)); }

    // The value under key; undefined when it is absent and may be.
    QJsonValue Get(const char* key, bool required) const {
        // A JSON null is not undefined, so "key": null counts as present and then fails the typed
        // checks.
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() && required)
            throw Fault(m_path, QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        return v;
    }

    // An absent optional key yields fallback. The length limit counts QString characters (UTF-16
    // units).
    QString Text(const char* key, int maxChars, bool required, const QString& fallback = QString()) const {
        const QJsonValue v = Get(key, required);
        if (v.isUndefined())
            return fallback;
        if (!v.isString())
            throw Fault(At(key), QStringLiteral("must be text"));
        const QString s = v.toString();
        if (s.size() > maxChars)
            throw Fault(At(key), QStringLiteral("longer than %1 characters").arg(maxChars));
        return s;
    }

    // A name made only of spaces is refused, but the value is returned untrimmed, as written.
    QString Name(const char* key) const {
        const QString s = Text(key, ReportLoader::kMaxNameChars, true);
        if (s.trimmed().isEmpty())
            throw Fault(At(key), QStringLiteral("must not be empty"));
        return s;
    }

    // Both bounds are inclusive, and NaN or infinity is refused before the range test. For
    // example, a page width of 9 fails the range 10..2000.
    double Number(const char* key, double min, double max, bool required, double fallback = 0.0) const {
        const QJsonValue v = Get(key, required);
        if (v.isUndefined())
            return fallback;
        // Only a JSON number passes, so "12" given as text is refused.
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            throw Fault(At(key), QStringLiteral("must be a number"));
        const double d = v.toDouble();
        if (d < min || d > max)
            throw Fault(At(key), QStringLiteral("must lie between %1 and %2").arg(min).arg(max));
        return d;
    }

    // Reads the object directly, without Get, so a flag is never required. Only true or false are
    // accepted, not 0 or 1.
    bool Flag(const char* key, bool fallback) const {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            throw Fault(At(key), QStringLiteral("must be true or false"));
        return v.toBool();
    }

    // An absent optional list reads as empty. The entry count is checked before any entry is
    // looked at.
    QJsonArray List(const char* key, int maxCount, bool required) const {
        const QJsonValue v = Get(key, required);
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            throw Fault(At(key), QStringLiteral("must be a list"));
        const QJsonArray a = v.toArray();
        if (a.size() > maxCount)
            throw Fault(At(key), QStringLiteral("holds more than %1 entries").arg(maxCount));
        return a;
    }

    // An absent object reads as empty. A Node built over it then yields the fallback for every
    // key, which is what makes "page", "margins" and "font" optional.
    QJsonObject Object(const char* key) const {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isObject())
            throw Fault(At(key), QStringLiteral("must be an object"));
        return v.toObject();
    }

    // The length limit of 7 and the pattern together accept exactly "#" and six hex digits in
    // either case.
    QColor Color(const char* key, const QColor& fallback) const {
        if (!Has(key))
            return fallback;
        const QString s = Text(key, 7, true);
        static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!pattern.match(s).hasMatch())
            throw Fault(At(key), QStringLiteral("must be a colour written #rrggbb"));
        return QColor(s);
    }

    template <typename E>
    E Choice(const char* key, std::initializer_list<std::pair<const char*, E>> choices, bool required,
             E fallback) const {
        // A present key is always read as text of at most 32 characters. A required but absent key
        // fails inside Text as missing.
        if (!Has(key) && !required)
            return fallback;
        const QString s = Text(key, 32, true);
        // The match is case-sensitive, and the message lists the choices in the order given.
        for (const auto& [name, value] : choices)
            if (s == QLatin1String(name))
                return value;
        QStringList names;
        for (const auto& [name, value] : choices)
            names << QString::fromLatin1(name);
        throw Fault(At(key), QStringLiteral("must be one of %1").arg(names.join(QStringLiteral(", "))));
    }

    static QString Join(const QString& path, const QString& key) {
        return path.isEmpty() ? key : path + QLatin1Char('.') + key;
    }
    // For example, "reports" and 2 give "reports[2]".
    static QString Index(const QString& path, qsizetype i) {
        return QStringLiteral("%1[%2]").arg(path).arg(i);
    }

private:
    QJsonObject m_object;
    QString m_path;
};

// Array entries are plain JSON values, so each is checked to be an object before a Node is built
// over it.
QJsonObject AsObject(const QJsonValue& v, const QString& path) {
    if (!v.isObject())
        throw Fault(path, QStringLiteral("must be an object"));
    return v.toObject();
}

// Holds state for a single parse only: view names, the project-wide item count and the image
// budget.
class Loader {
public:
    ReportProjectDefinition Load(const QByteArray& bytes) {
        // The cheap size and emptiness checks run before the nesting scan and the parser touch the
        // bytes.
        if (bytes.size() > ReportLoader::kMaxBytes)
            throw Fault(QString(), QStringLiteral("larger than %1 bytes").arg(ReportLoader::kMaxBytes));
        if (bytes.trimmed().isEmpty())
            throw Fault(QString(), QStringLiteral("empty"));
        // Depth is refused here, before fromJson, so the parser never recurses into deeply nested
        // input.
        CheckNesting(bytes);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            throw Fault(
                QString(),
                QStringLiteral("not valid JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
        if (!doc.isObject())
            throw Fault(QString(), QStringLiteral("must be a JSON object"));

        // "comment" is allowed implicitly by Node in addition to these keys.
        const Node root(doc.object(), QString(), {"format", "version", "name", "dataViews", "reports"});
        if (root.Text("format", 64, true) != QLatin1String("brenvik-report"))
            throw Fault(root.At("format"), QStringLiteral("must be \"brenvik-report\""));
        // The range test first turns non-numbers and wild values into the general fault; only then
        // is 1 accepted as the single supported version.
        if (root.Number("version", 1, 1000, true) != 1.0)
            throw Fault(root.At("version"),
                        QStringLiteral("version not supported (this program reads version 1)"));

        ReportProjectDefinition project;
        project.name = root.Text("name", ReportLoader::kMaxNameChars, false);
        // Data views load before reports, so every ViewName check in reports, bands and items can
        // see all views. The list itself may be absent.
        const QJsonArray views = root.List("dataViews", ReportLoader::kMaxDataViews, false);
        for (qsizetype i = 0; i < views.size(); ++i)
            project.dataViews.push_back(LoadView(views[i], Node::Index(root.At("dataViews"), i)));

        // "reports" must be present but may be an empty list.
        const QJsonArray reports = root.List("reports", ReportLoader::kMaxReports, true);
        QSet<QString> reportNames;
        for (qsizetype i = 0; i < reports.size(); ++i) {
            const QString path = Node::Index(root.At("reports"), i);
            project.reports.push_back(LoadReport(reports[i], path));
            // The report is pushed before the check so its parsed name can be used. A duplicate
            // throws, so the extra entry never escapes.
            if (!Unique(reportNames, project.reports.back().name))
                throw Fault(path,
                            QStringLiteral("a second report named \"%1\"").arg(project.reports.back().name));
        }
        return project;
    }

private:
    static bool Unique(QSet<QString>& seen, const QString& name) {
        // Names are compared upper-cased, so "Sales" and "SALES" collide.
        const QString key = name.toUpper();
        if (seen.contains(key))
            return false;
        seen.insert(key);
        return true;
    }

    ReportDataViewDef LoadView(const QJsonValue& value, const QString& path) {
        // Whether the connection name exists among the live connections is not checked here; only
        // its form is.
        const Node node(AsObject(value, path), path, {"name", "connection", "fields"});
        ReportDataViewDef view;
        view.name = node.Name("name");
        view.connection = node.Name("connection");
        // m_viewNames holds upper-cased names for the whole project, and ViewName later relies on
        // the same form.
        if (!Unique(m_viewNames, view.name))
            throw Fault(path, QStringLiteral("a second data view named \"%1\"").arg(view.name));
        const QJsonArray fields = node.List("fields", ReportLoader::kMaxFieldsPerView, false);
        QSet<QString> fieldNames;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString fieldPath = Node::Index(node.At("fields"), i);
            const Node f(AsObject(fields[i], fieldPath), fieldPath, {"name", "type", "displayFormat"});
            ReportFieldDef def;
            def.name = f.Name("name");
            // A field without "type" is taken as "string".
            const QString type = f.Text("type", 32, false, QStringLiteral("string"));
            const auto parsed = ReportFieldTypeFromName(type);
            if (!parsed)
                throw Fault(f.At("type"), QStringLiteral("unknown field type \"%1\"").arg(type));
            def.type = *parsed;
            def.displayFormat = f.Text("displayFormat", ReportLoader::kMaxNameChars, false);
            // Field names need to be unique only within their own view.
            if (!Unique(fieldNames, def.name))
                throw Fault(fieldPath, QStringLiteral("a second field named \"%1\"").arg(def.name));
            view.fields.push_back(def);
        }
        return view;
    }

    ReportDefinition LoadReport(const QJsonValue& value, const QString& path) {
        const Node node(AsObject(value, path), path,
                        {"name", "description", "mainDataView", "page", "bands"});
        ReportDefinition report;
        // The report's defaults for page size and margins serve as fallbacks for each absent
        // number below.
        report.name = node.Name("name");
        report.description = node.Text("description", ReportLoader::kMaxTextChars, false);
        if (node.Has("mainDataView"))
            report.mainDataView = ViewName(node, "mainDataView");

        const Node page(node.Object("page"), node.At("page"), {"width", "height", "margins"});
        report.pageSize = QSizeF(page.Number("width", 10, kMaxLength, false, report.pageSize.width()),
                                 page.Number("height", 10, kMaxLength, false, report.pageSize.height()));
        const Node margins(page.Object("margins"), page.At("margins"), {"left", "top", "right", "bottom"});
        report.margins = QMarginsF(margins.Number("left", 0, kMaxLength, false, report.margins.left()),
                                   margins.Number("top", 0, kMaxLength, false, report.margins.top()),
                                   margins.Number("right", 0, kMaxLength, false, report.margins.right()),
                                   margins.Number("bottom", 0, kMaxLength, false, report.margins.bottom()));
        // For example, width 210 with left and right margins of 105 leaves 0, which is below 1 and
        // so refused.
        const double bodyWidth = report.pageSize.width() - report.margins.left() - report.margins.right();
        const double bodyHeight = report.pageSize.height() - report.margins.top() - report.margins.bottom();
        if (bodyWidth < 1 || bodyHeight < 1)
            throw Fault(page.Path(), QStringLiteral("the margins leave no room on the page"));

        const QJsonArray bands = node.List("bands", ReportLoader::kMaxBandsPerReport, false);
        // Each flag below adds 0 or 1 as a bool converts to int, so the check fails on the second
        // band of any one kind.
        int headers = 0, footers = 0, summaries = 0;
        double fixedHeight = 0; // page header and footer, on every page
        for (qsizetype i = 0; i < bands.size(); ++i) {
            const QString bandPath = Node::Index(node.At("bands"), i);
            ReportBand band = LoadBand(bands[i], bandPath);
            // Each band is checked alone here; the fit between page header and footer has to wait
            // until all bands are read.
            if (band.height > bodyHeight)
                throw Fault(bandPath, QStringLiteral("band is taller than the printable page"));
            headers += band.kind == ReportBandKind::PageHeader;
            footers += band.kind == ReportBandKind::PageFooter;
            summaries += band.kind == ReportBandKind::Summary;
            if (headers > 1 || footers > 1 || summaries > 1)
                throw Fault(bandPath,
                            QStringLiteral("a report has at most one page header, page footer and summary"));
            if (band.kind == ReportBandKind::PageHeader || band.kind == ReportBandKind::PageFooter)
                fixedHeight += band.height;
            report.bands.push_back(std::move(band));
        }
        // Runs after all bands because fixedHeight is complete only then. For example, a body of
        // 277 with a header of 20 and a footer of 15 lets each other band be at most 242 high.
        for (const ReportBand& band : report.bands)
            if (band.kind != ReportBandKind::PageHeader && band.kind != ReportBandKind::PageFooter &&
                band.height + fixedHeight > bodyHeight)
                throw Fault(
                    node.At("bands"),
                    QStringLiteral("a band does not fit on a page between the page header and footer"));
        return report;
    }

    ReportBand LoadBand(const QJsonValue& value, const QString& path) {
        const Node node(AsObject(value, path), path, {"kind", "height", "dataView", "items"});
        ReportBand band;
        // "kind" is required, so the Detail fallback is never used.
        band.kind = node.Choice<ReportBandKind>("kind",
                                                {{"pageHeader", ReportBandKind::PageHeader},
                                                 {"detail", ReportBandKind::Detail},
                                                 {"summary", ReportBandKind::Summary},
                                                 {"pageFooter", ReportBandKind::PageFooter}},
                                                true, ReportBandKind::Detail);
        band.height = node.Number("height", 0, kMaxLength, true);
        const QJsonArray items = node.List("items", ReportLoader::kMaxItems, false);
        // A band of no height with items would print them over the next band; one without items
        // (an empty page header) prints nothing and is taken as it is.
        if (band.height <= 0 && !items.isEmpty())
            throw Fault(node.At("height"), QStringLiteral("must be greater than 0 for a band with items"));
        if (node.Has("dataView")) {
            // Only detail bands repeat over a data view; naming one on any other band is a fault.
            if (band.kind != ReportBandKind::Detail)
                throw Fault(node.At("dataView"),
                            QStringLiteral("only a detail band repeats over a data view"));
            band.dataView = ViewName(node, "dataView");
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            // The count runs over the whole project, so the same limit that caps a single band's
            // list also caps all bands together.
            if (++m_itemCount > ReportLoader::kMaxItems)
                throw Fault(
                    path,
                    QStringLiteral("the project holds more than %1 items").arg(ReportLoader::kMaxItems));
            band.items.push_back(LoadItem(items[i], Node::Index(node.At("items"), i)));
            // Only the last path segment is kept. For example, "reports[0].bands[3]" gives
            // "bands[3]", and item 1 becomes "bands[3].items[1]". A path without a dot is used
            // whole.
            band.items.back().where =
                Node::Index(path.mid(path.lastIndexOf(QLatin1Char('.')) + 1) + QStringLiteral(".items"), i);
        }
        return band;
    }

    QString ViewName(const Node& node, const char* key) const {
        // The lookup is case-insensitive through the upper-cased set, while the name is returned
        // as written.
        const QString name = node.Name(key);
        if (!m_viewNames.contains(name.toUpper()))
            throw Fault(node.At(key), QStringLiteral("no data view named \"%1\"").arg(name));
        return name;
    }

    ReportItem LoadItem(const QJsonValue& value, const QString& path) {
        const QJsonObject object = AsObject(value, path);
        // This first Node allows the union of all item keys only so that "type" can be read. The
        // Node built for each kind below then refuses keys that belong to other kinds.
        const Node kindOnly(object, path,
                            {"type",       "x",      "y",        "width", "height",        "x1",
                             "y1",         "x2",     "y2",       "text",  "dataView",      "field",
                             "name",       "format", "font",     "align", "verticalAlign", "wordWrap",
                             "color",      "fill",   "penWidth", "data",  "keepAspect",    "fit",
                             "minFontSize"});
        ReportItem item;
        item.kind = kindOnly.Choice<ReportItemKind>("type",
                                                    {{"text", ReportItemKind::Text},
                                                     {"field", ReportItemKind::Field},
                                                     {"parameter", ReportItemKind::Parameter},
                                                     {"line", ReportItemKind::Line},
                                                     {"box", ReportItemKind::Box},
                                                     {"image", ReportItemKind::Image}},
                                                    true, ReportItemKind::Text);
        switch (item.kind) {
        case ReportItemKind::Text: {
            const Node node(object, path,
                            {"type", "x", "y", "width", "height", "text", "font", "align", "verticalAlign",
                             "wordWrap", "fit", "minFontSize", "color"});
            // A text item must carry its text; a parameter item may leave it out.
            item.text = node.Text("text", ReportLoader::kMaxTextChars, true);
            LoadTextLook(node, item);
            break;
        }
        case ReportItemKind::Field: {
            const Node node(object, path,
                            {"type", "x", "y", "width", "height", "dataView", "field", "format", "font",
                             "align", "verticalAlign", "wordWrap", "fit", "minFontSize", "color"});
            // The view must exist, but the field name is not checked against that view's fields.
            item.dataView = ViewName(node, "dataView");
            item.field = node.Name("field");
            item.format = node.Text("format", ReportLoader::kMaxNameChars, false);
            LoadTextLook(node, item);
            break;
        }
        case ReportItemKind::Parameter: {
            const Node node(object, path,
                            {"type", "x", "y", "width", "height", "name", "text", "font", "align",
                             "verticalAlign", "wordWrap", "fit", "minFontSize", "color"});
            item.parameter = node.Name("name");
            item.text = node.Text("text", ReportLoader::kMaxTextChars, false);
            LoadTextLook(node, item);
            break;
        }
        case ReportItemKind::Line: {
            const Node node(object, path, {"type", "x1", "y1", "x2", "y2", "penWidth", "color"});
            // All four coordinates are required; a line may have zero length.
            item.line =
                QLineF(node.Number("x1", 0, kMaxLength, true), node.Number("y1", 0, kMaxLength, true),
                       node.Number("x2", 0, kMaxLength, true), node.Number("y2", 0, kMaxLength, true));
            item.penWidth = node.Number("penWidth", 0, kMaxPen, false, item.penWidth);
            item.color = node.Color("color", item.color);
            break;
        }
        case ReportItemKind::Box: {
            const Node node(object, path, {"type", "x", "y", "width", "height", "penWidth", "color", "fill"});
            item.rect = Rect(node);
            item.penWidth = node.Number("penWidth", 0, kMaxPen, false, item.penWidth);
            item.color = node.Color("color", item.color);
            // An absent fill yields an invalid QColor rather than the item's default.
            item.fill = node.Color("fill", QColor());
            break;
        }
        case ReportItemKind::Image: {
            const Node node(object, path, {"type", "x", "y", "width", "height", "data", "keepAspect"});
            item.rect = Rect(node);
            item.keepAspect = node.Flag("keepAspect", true);
            // The text limit equals the decoder's own cap, so an oversized string fails here as
            // too long first. m_images draws on the one pixel budget for the whole project.
            item.image = m_images.Decode(node.Text("data", ReportImageDecoder::kMaxEncodedChars, true),
                                         Where(node.At("data")));
            break;
        }
        }
        return item;
    }

    // All four values are required. Width and height may be 0.
    static QRectF Rect(const Node& node) {
        return QRectF(node.Number("x", 0, kMaxLength, true), node.Number("y", 0, kMaxLength, true),
                      node.Number("width", 0, kMaxLength, true), node.Number("height", 0, kMaxLength, true));
    }

    // Fills in position, font, alignment, fit, minimum size and colour shared by text, field and
    // parameter items.
    static void LoadTextLook(const Node& node, ReportItem& item) {
        item.rect = Rect(node);
        const Node font(node.Object("font"), node.At("font"),
                        {"family", "size", "bold", "italic", "underline"});
        // Family and size fall back to the item's defaults, while bold, italic and underline fall
        // back to false.
        item.font.family = font.Text("family", 100, false, item.font.family);
        item.font.size = font.Number("size", 1, 200, false, item.font.size);
        item.font.bold = font.Flag("bold", false);
        item.font.italic = font.Flag("italic", false);
        item.font.underline = font.Flag("underline", false);
        item.hAlign = node.Choice<ReportHAlign>(
            "align",
            {{"left", ReportHAlign::Left}, {"center", ReportHAlign::Center}, {"right", ReportHAlign::Right}},
            false, ReportHAlign::Left);
        item.vAlign = node.Choice<ReportVAlign>(
            "verticalAlign",
            {{"top", ReportVAlign::Top}, {"middle", ReportVAlign::Middle}, {"bottom", ReportVAlign::Bottom}},
            false, ReportVAlign::Top);
        // wordWrap names a fit: true wraps (grow), false keeps one line (shrink).
        const bool hasWordWrap = node.Has("wordWrap");
        const bool wordWrap = node.Flag("wordWrap", false);
        // When "wordWrap" is present, the default fit follows it; otherwise the default is Auto.
        const ReportTextFit wrapFit = wordWrap ? ReportTextFit::Grow : ReportTextFit::Shrink;
        item.fit = node.Choice<ReportTextFit>(
            "fit", {{"grow", ReportTextFit::Grow}, {"shrink", ReportTextFit::Shrink}}, false,
            hasWordWrap ? wrapFit : ReportTextFit::Auto);
        // Both keys may appear only if they agree. For example, "wordWrap": false with "fit":
        // "grow" gives wrapFit Shrink against Grow, which is a fault.
        if (hasWordWrap && item.fit != wrapFit)
            throw Fault(node.At("wordWrap"),
                        QStringLiteral("%1 contradicts the fit \"%2\"")
                            .arg(wordWrap ? QStringLiteral("true") : QStringLiteral("false"),
                                 item.fit == ReportTextFit::Grow ? QStringLiteral("grow")
                                                                 : QStringLiteral("shrink")));
        // The default is clamped to the font size, so a small font does not make the default
        // minimum invalid. With a default minimum above a size of 6, the default becomes 6.
        item.minFontSize =
            node.Number("minFontSize", 1, 200, false, std::min(item.minFontSize, item.font.size));
        // Only an explicit minFontSize can exceed the font size, and that is refused.
        if (item.minFontSize > item.font.size)
            throw Fault(node.At("minFontSize"), QStringLiteral("must not be larger than the font size"));
        item.color = node.Color("color", item.color);
    }

    // Holds upper-cased names, filled by LoadView and read by ViewName.
    QSet<QString> m_viewNames;
    int m_itemCount = 0;
    // A single decoder per Loader makes the pixel budget cover all images of one project.
    ReportImageDecoder m_images;
};

} // namespace

ReportProjectDefinition ReportLoader::Parse(const QByteArray& bytes) {
    // A fresh Loader per call keeps view names, item count and image budget from carrying over
    // between projects.
    return Loader().Load(bytes);
}

} // namespace brenvik
