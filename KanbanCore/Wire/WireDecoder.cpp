#include "WireDecoder.h"

#include "RecordReader.h"

namespace WireDecoder {

template<> BoardResponse decode<BoardResponse>(QByteArrayView json, KeyStyle keys)
{
    return RecordReader::decode<BoardResponse>(json, keys);
}

template<> TicketResponse decode<TicketResponse>(QByteArrayView json, KeyStyle keys)
{
    return RecordReader::decode<TicketResponse>(json, keys);
}

template<> CommentPage decode<CommentPage>(QByteArrayView json, KeyStyle keys)
{
    return RecordReader::decode<CommentPage>(json, keys);
}

template<> BacklogsResponse decode<BacklogsResponse>(QByteArrayView json, KeyStyle keys)
{
    return RecordReader::decode<BacklogsResponse>(json, keys);
}

template<> Ticket decode<Ticket>(QByteArrayView json, KeyStyle keys)
{
    return RecordReader::decode<Ticket>(json, keys);
}

QString convertFromSnakeCase(QStringView key)
{
    qsizetype first = 0;
    while (first < key.size() && key[first] == u'_')
        ++first;
    if (first == key.size())
        return key.toString();
    qsizetype last = key.size() - 1;
    while (key[last] == u'_')
        --last;
    const QStringView core = key.sliced(first, last - first + 1);
    if (!core.contains(u'_'))
        return key.toString();

    QString result = key.first(first).toString();
    bool firstWord = true;
    for (const QStringView word : core.tokenize(u'_', Qt::SkipEmptyParts)) {
        if (firstWord) {
            result += word.toString().toLower();
            firstWord = false;
        } else {
            result += word.first(1).toString().toUpper() + word.sliced(1).toString().toLower();
        }
    }
    result += key.sliced(last + 1);
    return result;
}

} // namespace WireDecoder
