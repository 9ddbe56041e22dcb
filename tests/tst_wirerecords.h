/*
 * Qt Test finds these private slots through the meta-object and runs them in declaration order, so
 * a helper declared among them would run as a test.
 */
#pragma once

#include <QObject>

// Declared apart from the test bodies: moc cannot read raw string literals.
class TestWireRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test matches a _data slot to its test by name and runs the test once per row, so rename
    // both together.
    void readingRules_data();
    void readingRules();
    void readsTheValuesSent();
    void unknownKeysHoldAnyNumber_data();
    void unknownKeysHoldAnyNumber();
    void boardPaginationMayBeAbsent();
    void answersOtherThanAnObject_data();
    void answersOtherThanAnObject();
    void otherAnswers();
    void paginationHasMore_data();
    void paginationHasMore();
    void writtenTicketReadsBackEqual();
    void fieldNameReadingRefusesWireKeys();
    void writtenBoardReadsBackEqual();
    void largeAnswersReadAsSmallOnesDo();
    void keyConversion_data();
    void keyConversion();
    void writerKeepsNumberKindsAndEscapes();
};
