// Packs the marker silhouettes into the two marker atlases, "atlas_25" (phones, markers
// up to 25 points) and "atlas_35" (tablets, up to 35 points), each at 1x, 2x and 3x,
// with the JSON description the atlas manager reads, and draws the dashed flight-path
// texture "dash". Deterministic: the same SVGs always give the same files.
//
// Usage: pack_atlas <tools/atlas folder> <resources folder>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Space between entries, in points, so that linear filtering never bleeds a neighbour in.
constexpr int kPadding = 2;
constexpr int kAtlasWidth = 256;

struct Entry {
    QString name;
    QString svgPath;
    int size = 0; // points, square
    int x = 0;
    int y = 0;
};

int nextPowerOfTwo(int value)
{
    int p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

// Shelf packing, tallest first, names breaking ties: stable across runs.
int pack(std::vector<Entry>& entries)
{
    std::sort(entries.begin(), entries.end(),
        [](const Entry& a, const Entry& b) { return a.size != b.size ? a.size > b.size : a.name < b.name; });
    int x = kPadding;
    int y = kPadding;
    int rowHeight = 0;
    for (Entry& e : entries) {
        if (x + e.size + kPadding > kAtlasWidth) {
            x = kPadding;
            y += rowHeight + kPadding;
            rowHeight = 0;
        }
        e.x = x;
        e.y = y;
        x += e.size + kPadding;
        rowHeight = std::max(rowHeight, e.size);
    }
    return nextPowerOfTwo(y + rowHeight + kPadding);
}

bool writeAtlas(const QString& outDir, const QString& name, std::vector<Entry> entries, int markerPoints)
{
    for (Entry& e : entries)
        e.size = std::max(4, int(std::lround(e.size / 1000.0 * markerPoints)));
    const int height = pack(entries);

    QJsonObject description;
    for (const Entry& e : entries) {
        QJsonObject item;
        item.insert(QStringLiteral("gl_coords"),
            QJsonArray { double(e.x) / kAtlasWidth, double(e.y) / height, double(e.size) / kAtlasWidth,
                double(e.size) / height });
        item.insert(QStringLiteral("px_rect"), QJsonArray { e.x, e.y, e.size, e.size });
        description.insert(e.name, item);
    }
    QFile json(QDir(outDir).filePath(name + QStringLiteral(".json")));
    if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    json.write(QJsonDocument(description).toJson(QJsonDocument::Indented));

    for (int scale = 1; scale <= 3; ++scale) {
        QImage image(kAtlasWidth * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Entry& e : entries) {
            QSvgRenderer svg(e.svgPath);
            if (!svg.isValid()) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(e.svgPath));
                return false;
            }
            svg.render(&painter, QRectF(e.x * scale, e.y * scale, e.size * scale, e.size * scale));
        }
        painter.end();
        const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
        if (!image.save(QDir(outDir).filePath(name + suffix + QStringLiteral(".png"))))
            return false;
    }
    return true;
}

// The dash of a flight-path segment whose newest report is stale: one opaque white dash
// and a gap per repeat; the line shader greys it. Power-of-two, so that it may repeat.
bool writeDash(const QString& outDir)
{
    QImage image(32, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 18, 8), Qt::white);
    painter.end();
    return image.save(QDir(outDir).filePath(QStringLiteral("dash.png")));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack_atlas <tools/atlas folder> <resources folder>\n");
        return 2;
    }
    const QDir toolDir(QString::fromLocal8Bit(argv[1]));
    const QString outDir = QString::fromLocal8Bit(argv[2]);

    QFile manifestFile(toolDir.filePath(QStringLiteral("manifest.json")));
    if (!manifestFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no manifest.json: run make_silhouettes.py first\n");
        return 1;
    }
    std::vector<Entry> entries;
    for (const QJsonValue& value : QJsonDocument::fromJson(manifestFile.readAll()).array()) {
        const QJsonObject item = value.toObject();
        // Sizes are kept in thousandths of the atlas's marker size until each atlas scales them.
        entries.push_back({ item.value(QStringLiteral("name")).toString(),
            toolDir.filePath(item.value(QStringLiteral("svg")).toString()),
            int(std::lround(item.value(QStringLiteral("size")).toDouble() * 1000)) });
    }
    const bool ok = writeAtlas(outDir, QStringLiteral("atlas_25"), entries, 25)
        && writeAtlas(outDir, QStringLiteral("atlas_35"), entries, 35) && writeDash(outDir);
    return ok ? 0 : 1;
}
