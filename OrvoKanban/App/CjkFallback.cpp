#include "CjkFallback.h"

#include "Logging/LoggingCategories.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>
#include <QtEndian>
#include <algorithm>

namespace {

// The weight the face's file declares (OS/2 usWeightClass), not the one asked for.
int declaredWeight(const QRawFont &face)
{
    const QByteArray os2 = face.fontTable("OS/2");
    return os2.size() >= 6 ? qFromBigEndian<quint16>(os2.constData() + 4) : 0;
}

// Whether bold Han text is drawn with a face that is bold itself.
bool hanIsDrawnBold(QFont font)
{
    font.setWeight(QFont::Bold);
    QTextLayout layout(QStringLiteral("漢字"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return std::all_of(runs.cbegin(), runs.cend(),
        [](const QGlyphRun &run) { return declaredWeight(run.rawFont()) >= QFont::DemiBold; });
}

} // namespace

namespace CjkFallback {

QString notoFamily(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Korean:
        return QStringLiteral("Noto Sans CJK KR");
    case QLocale::Chinese:
        if (locale.territory() == QLocale::HongKong || locale.territory() == QLocale::Macao)
            return QStringLiteral("Noto Sans CJK HK");
        if (locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::Taiwan)
            return QStringLiteral("Noto Sans CJK TC");
        return QStringLiteral("Noto Sans CJK SC");
    default:
        return QStringLiteral("Noto Sans CJK JP");
    }
}

bool keepBoldBold()
{
    const QString noto = notoFamily(QLocale::system());
    QFont font = QGuiApplication::font();
    QStringList families = font.families().isEmpty() ? QStringList { font.family() } : font.families();
    if (families.contains(noto) || hanIsDrawnBold(font) || !QFontDatabase::hasFamily(noto))
        return false;
    // The family the font is drawn with goes first, not the name asked for:
    // a fontconfig alias ("Sans Serif") followed by another family is passed
    // over, and Noto would then draw every script, Latin too, in its own far
    // larger faces.
    families.first() = QFontInfo(font).family();
    families.append(noto);
    font.setFamilies(families);
    QGuiApplication::setFont(font);
    qCDebug(lcApp, "bold CJK text had no bold face: %s comes first among the fallbacks", qPrintable(noto));
    return true;
}

} // namespace CjkFallback
