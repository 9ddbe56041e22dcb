#include "App/CjkFallback.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QtEndian>

namespace {

// The faces that draw the text, by their family and the weight their files declare.
QStringList facesOf(const QString &text, QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun &run : runs) {
        const QRawFont face = run.rawFont();
        const QByteArray os2 = face.fontTable("OS/2");
        const int declared = os2.size() >= 6 ? qFromBigEndian<quint16>(os2.constData() + 4) : 0;
        faces.append(face.familyName() + u' ' + QString::number(declared));
    }
    return faces;
}

} // namespace

// Where the first font fontconfig ranks for Han has no bold face and Noto
// Sans CJK is installed, Noto goes first among the fallbacks; nothing else
// of the text changes face.
class TestCjkFallback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyHanChangesFace()
    {
        const QList<QFont::Weight> weights { QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold };
        const QString latin = QStringLiteral("PERF-12 Offline sync for the board");
        QList<QStringList> before;
        for (QFont::Weight weight : weights)
            before.append(facesOf(latin, QGuiApplication::font(), weight));
        if (!CjkFallback::keepBoldBold())
            QSKIP("bold Han text has a bold face here, or Noto Sans CJK is not installed");
        const QString noto = CjkFallback::notoFamily(QLocale::system());
        QVERIFY2(QGuiApplication::font().families().contains(noto),
            qPrintable(QGuiApplication::font().families().join(u", ")));
        for (qsizetype i = 0; i < weights.size(); ++i) {
            QCOMPARE(facesOf(latin, QGuiApplication::font(), weights.at(i)), before.at(i));
            QFont font = QGuiApplication::font();
            font.setWeight(weights.at(i));
            QVERIFY2(QFontInfo(font).family() != noto, qPrintable(QFontInfo(font).family()));
        }
        const QStringList han = facesOf(QStringLiteral("漢字"), QGuiApplication::font(), QFont::Bold);
        QVERIFY(!han.isEmpty());
        for (const QString &face : han)
            QVERIFY2(
                face.startsWith(noto) && face.section(u' ', -1).toInt() >= QFont::DemiBold, qPrintable(face));
    }
};

QTEST_MAIN(TestCjkFallback)
#include "tst_cjkfallback.moc"
