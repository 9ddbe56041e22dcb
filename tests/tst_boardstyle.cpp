/*
 * Checks the static text and colour helpers of the board against tables of literal inputs and
 * expected results: the CJK font family for a locale, hex and priority colours, titles, initials
 * and column widths. Each slot ending in _data fills a table, and Qt Test then runs the slot of
 * the same name once per row, where QFETCH reads that row's columns. The rows share no state, so
 * their order does not matter and a new case needs only a new row.
 */
#include "App/BoardStyle.h"
#include "App/CjkFallback.h"

#include <QTest>

class TestBoardStyle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The Han forms of the reader's language and region.
    void notoCjkFamilyOfTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("family");
        QTest::newRow("Japanese") << "ja_JP"
                                  << "Noto Sans CJK JP";
        QTest::newRow("Korean") << "ko_KR"
                                << "Noto Sans CJK KR";
        QTest::newRow("Chinese, China") << "zh_CN"
                                        << "Noto Sans CJK SC";
        QTest::newRow("Chinese, Singapore") << "zh_SG"
                                            << "Noto Sans CJK SC";
        QTest::newRow("Chinese, Taiwan") << "zh_TW"
                                         << "Noto Sans CJK TC";
        // Only a script is named here, no territory, and the traditional forms must still be
        // chosen.
        QTest::newRow("Chinese, traditional script") << "zh_Hant"
                                                     << "Noto Sans CJK TC";
        QTest::newRow("Chinese, Hong Kong") << "zh_HK"
                                            << "Noto Sans CJK HK";
        QTest::newRow("Chinese, Macao") << "zh_MO"
                                        << "Noto Sans CJK HK";
        // Locales outside Chinese, Japanese and Korean get the Japanese family.
        QTest::newRow("English") << "en_US"
                                 << "Noto Sans CJK JP";
        QTest::newRow("C") << "C"
                           << "Noto Sans CJK JP";
    }

    void notoCjkFamilyOfTheLanguage()
    {
        // The name and type given to QFETCH must match the column added in the _data slot; a
        // mismatch fails at run time, not when compiling.
        QFETCH(QString, locale);
        QFETCH(QString, family);
        QCOMPARE(CjkFallback::notoFamily(QLocale(locale)), family);
    }

    void hexColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("plain") << "0A84FF"
                               << "#0a84ff";
        QTest::newRow("hash") << "#0A84FF"
                              << "#0a84ff";
        QTest::newRow("hashes both ends") << "##0a84ff#"
                                          << "#0a84ff";
        // Short input is read as a plain number, not as CSS shorthand: FFF is 0x000FFF, hence
        // #000fff and not white.
        QTest::newRow("three digits are not expanded") << "FFF"
                                                       << "#000fff";
        // The leading 80 is dropped rather than taken as alpha: 0x80FF0000 keeps its low 24 bits,
        // FF0000.
        QTest::newRow("only the last six digits count") << "80FF0000"
                                                        << "#ff0000";
        QTest::newRow("leading plus") << "+30D158"
                                      << "#30d158";
        // A signed zero still parses and gives black, whereas -1 below falls back to the grey
        // #64748b, like other input that is not accepted.
        QTest::newRow("minus zero") << "-0"
                                    << "#000000";
        QTest::newRow("minus elsewhere") << "-1"
                                         << "#64748b";
        QTest::newRow("empty") << ""
                               << "#64748b";
        QTest::newRow("only hashes") << "###"
                                     << "#64748b";
        QTest::newRow("not hex") << "blue"
                                 << "#64748b";
        QTest::newRow("inner space") << "0A 84FF"
                                     << "#64748b";
        // Sixteen hex digits fill 64 bits exactly and the last six give the colour; a seventeenth
        // digit overflows, so the next row expects the fallback.
        QTest::newRow("sixteen digits fit") << "FFFFFFFFFF0A84FF"
                                            << "#0a84ff";
        QTest::newRow("seventeen digits do not") << "1FFFFFFFFFF0A84FF"
                                                 << "#64748b";
        QTest::newRow("non-ASCII digit") << "٣٣٣"
                                         << "#64748b";
    }

    void hexColours()
    {
        QFETCH(QString, text);
        QFETCH(QString, colour);
        const QColor c = BoardStyle::color(text);
        // QColor::name() yields lowercase #rrggbb without alpha, so the expected values are
        // lowercase and opacity needs its own check.
        QCOMPARE(c.name(), colour);
        QCOMPARE(c.alpha(), 255);
    }

    void priorities_data()
    {
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("title");
        QTest::newRow("critical") << "critical"
                                  << "#c9372c"
                                  << "Critical";
        // The colour lookup is case-sensitive, so this gets the same green as medium, while the
        // title comes out the same as for critical.
        QTest::newRow("capital Critical is another word") << "Critical"
                                                          << "#4bce97"
                                                          << "Critical";
        QTest::newRow("high") << "high"
                              << "#f5cd47"
                              << "High";
        QTest::newRow("low") << "low"
                             << "#8590a2"
                             << "Low";
        QTest::newRow("lowest") << "lowest"
                                << "#8590a2"
                                << "Lowest";
        QTest::newRow("medium") << "medium"
                                << "#4bce97"
                                << "Medium";
        // Each word gets a capital and the rest is lowered, so HIGH becomes High.
        QTest::newRow("two words") << "very HIGH"
                                   << "#4bce97"
                                   << "Very High";
    }

    void priorities()
    {
        QFETCH(QString, priority);
        QFETCH(QString, colour);
        QFETCH(QString, title);
        QCOMPARE(BoardStyle::priorityColor(priority).name(), colour);
        QCOMPARE(BoardStyle::priorityTitle(priority), title);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "Ada Lovelace"
                                   << "AL";
        QTest::newRow("three words keep the last two") << "Grace Brewster Hopper"
                                                       << "BH";
        QTest::newRow("one word") << "Unassigned"
                                  << "U";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("extra spaces") << "  zoë   ångström  "
                                      << "ZÅ";
        // The first letter is two code points, e and U+0301; taking just one would lose the
        // accent.
        QTest::newRow("combining mark stays with its letter")
            << QString::fromUtf8("e\u0301mile zola") << QString::fromUtf8("E\u0301Z");
        // Uppercasing ß gives SS, so two words can yield three letters.
        QTest::newRow("full case mapping") << "ßtraße x"
                                           << "SSX";
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(BoardStyle::initials(name), initials);
    }

    void columnWidths_data()
    {
        QTest::addColumn<double>("visible");
        QTest::addColumn<int>("statuses");
        QTest::addColumn<double>("width");
        // With no columns to divide by, the width is the minimum of 300.
        QTest::newRow("no statuses") << 1400.0 << 0 << 300.0;
        // 1400 - 40 - 32 leaves 1328, about 442.67 for each of three columns.
        QTest::newRow("three share the width") << 1400.0 << 3 << (1400.0 - 40 - 32) / 3;
        QTest::newRow("ten never narrower than 300") << 1400.0 << 10 << 300.0;
    }

    void columnWidths()
    {
        QFETCH(double, visible);
        QFETCH(int, statuses);
        QFETCH(double, width);
        // QCOMPARE compares doubles with a relative tolerance, so the division need not match to
        // the last bit.
        QCOMPARE(BoardStyle::columnWidth(visible, statuses), width);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBoardStyle)
#include "tst_boardstyle.moc"
