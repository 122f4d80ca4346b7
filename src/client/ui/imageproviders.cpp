#include "imageproviders.h"

#include <QColor>
#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <vector>

namespace velko::ui {

Q_LOGGING_CATEGORY(lcUi, "velko.client.ui", QtInfoMsg)

namespace {

// Without a requested size (Canvas, BorderImage) an icon is drawn large enough to stay sharp
// when scaled down.
constexpr int kDefaultIconSize = 48;
// These caps bound the shadow image: radius 64 with blur 64 gives a side of 2 × 128 + 1 + 128 =
// 385 pixels.
constexpr int kMaxShadowBlur = 64;
constexpr int kMaxShadowRadius = 64;

// One horizontal or vertical box-blur pass over the alpha channel.
void boxBlur(std::vector<float> &alpha, int width, int height, int radius, bool horizontal)
{
    // Swapping lines and length lets one routine serve both rows and columns; `at` maps (line, i)
    // onto the row-major buffer.
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const auto at = [&](int line, int i) -> float & {
        return horizontal ? alpha[size_t(line) * width + i] : alpha[size_t(i) * width + line];
    };
    // A separate output line is needed because the sliding window still reads samples behind i,
    // and writing in place would feed already-blurred values back in.
    std::vector<float> out(static_cast<size_t>(length));
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        float sum = 0;
        // The window holds 2 × radius + 1 samples, and positions outside the line count as zero so
        // edges fade. With radius 1, each output is the mean of i-1, i and i+1.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? at(line, i) : 0.0f;
        for (int i = 0; i < length; ++i) {
            out[size_t(i)] = sum * scale;
            const int enter = i + radius + 1;
            const int leave = i - radius;
            // Adding the sample at i+radius+1 and dropping the one at i-radius shifts the window
            // one step, so each line costs O(length) whatever the radius.
            sum += (enter < length ? at(line, enter) : 0.0f) - (leave >= 0 ? at(line, leave) : 0.0f);
        }
        for (int i = 0; i < length; ++i)
            at(line, i) = out[size_t(i)];
    }
}

} // namespace

IconProvider::IconProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QImage IconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Splitting at the last slash turns "star/ff0000" into name "star" and colour "#ff0000"; an id
    // with no slash is drawn black.
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? id : id.left(slash);
    const QColor color = slash < 0 ? QColor(Qt::black) : QColor::fromString(QLatin1Char('#') + id.mid(slash + 1));
    // An id like "a/b/ff0000" leaves "a/b" as the name and is rejected, as is "..", so the path
    // stays inside the icons folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String(".."))) {
        qCWarning(lcUi) << "Icon name not valid:" << name;
        return {};
    }
    const QString path = QStringLiteral(":/Velko/Ui/icons/%1.svg").arg(name);
    if (!QFile::exists(path))
        return {}; // Qt Quick names the missing image in a QML warning
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};

    // Each dimension falls back to 48 on its own when the requested value is 0 or negative.
    const QSize target(requestedSize.width() > 0 ? requestedSize.width() : kDefaultIconSize,
        requestedSize.height() > 0 ? requestedSize.height() : kDefaultIconSize);
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
        // Keep the icon's coverage, replace its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // A colour that did not parse, such as non-hex text, falls back to black; SourceIn keeps
        // the icon's alpha and replaces only its colour.
        painter.fillRect(image.rect(), color.isValid() ? color : QColor(Qt::black));
    }
    if (size)
        *size = target;
    return image;
}

ShadowProvider::ShadowProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QImage ShadowProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    bool radiusOk = false;
    bool blurOk = false;
    const int radius = parts.value(0).toInt(&radiusOk);
    const int blur = parts.value(1).toInt(&blurOk);
    // Accepted ids have exactly two integer parts, radius 0–64 and blur 1–64; blur 0 would leave
    // nothing to soften.
    if (parts.size() != 2 || !radiusOk || !blurOk || radius < 0 || blur < 1 || radius > kMaxShadowRadius
        || blur > kMaxShadowBlur) {
        qCWarning(lcUi) << "Shadow not valid:" << id;
        return {};
    }

    // With radius 8 and blur 12, inner = 2 × 20 + 1 = 41 and side = 41 + 24 = 65; the rectangle
    // starts blur pixels in, so the blur can spread into the margin.
    const int inner = 2 * (radius + blur) + 1;
    const int side = inner + 2 * blur;
    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(blur, blur, inner, inner), radius, radius);
        painter.fillPath(path, Qt::black);
    }

    std::vector<float> alpha(size_t(side) * side);
    for (int y = 0; y < side; ++y) {
        // Only alpha is taken because the fill is pure black, so the colour channels carry
        // nothing.
        const auto *line = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < side; ++x)
            alpha[size_t(y) * side + x] = float(qAlpha(line[x]));
    }
    // Three box passes approximate a Gaussian whose reach is about `blur` pixels.
    const int boxRadius = std::max(1, blur / 3);
    // boxRadius is blur / 3 with a minimum of 1: blur 12 gives 4, and blur 1 or 2 give 1.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, side, side, boxRadius, true);
        boxBlur(alpha, side, side, boxRadius, false);
    }

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(int(alpha[size_t(y) * side + x] + 0.5f), 0, 255));
    }
    if (size)
        *size = image.size();
    return image;
}

void loadFonts()
{
    // A function-local static is initialised once, even across threads. Fonts that fail to load
    // are only logged and the flag is still set, so they are never retried.
    static const bool loaded = [] {
        for (const char *face : { "Inter-Regular", "Inter-Medium", "Inter-SemiBold" }) {
            const QString path = QStringLiteral(":/Velko/Ui/fonts/%1.otf").arg(QLatin1String(face));
            if (QFontDatabase::addApplicationFont(path) < 0)
                qCWarning(lcUi) << "Could not load font" << path;
        }
        return true;
    }();
    Q_UNUSED(loaded);
}

} // namespace velko::ui
