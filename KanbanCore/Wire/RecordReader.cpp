/*
 * The untemplated side of record reading: error paths, the key test that precedes snake case
 * conversion, and the parser each thread reuses through ParserLease.
 */
#include "RecordReader.h"

#include "DecodingError.h"

namespace RecordReader {

namespace {

QString pathText(const PathNode *node)
{
    QList<const PathNode *> chain;
    // Runs from the leaf up, hence the prepend, and leaves out the parentless root. The nodes
    // data, 3 and assignee_id give data[3].assignee_id.
    for (; node && node->parent; node = node->parent)
        chain.prepend(node);
    QString text;
    for (const PathNode *n : std::as_const(chain)) {
        if (n->key.empty()) {
            text += u'[' + QString::number(n->index) + u']';
        } else {
            if (!text.isEmpty())
                text += u'.';
            text += QString::fromUtf8(n->key.data(), qsizetype(n->key.size()));
        }
    }
    return text;
}

simdjson::dom::parser &threadParser()
{
    // Leases on one thread share this parser, so a second parse invalidates the elements of the
    // first.
    thread_local simdjson::dom::parser parser;
    return parser;
}

} // namespace

void fail(const PathNode *path, const QString &problem)
{
    throw DecodingError(pathText(path), problem);
}

void wrongType(const PathNode *path, const char *expected, element value)
{
    fail(path, JsonValues::wrongType(expected, value));
}

bool hasInnerUnderscore(std::string_view key)
{
    // Outer underscores do not count: _id gives false, _user_id true.
    const auto first = key.find_first_not_of('_');
    if (first == std::string_view::npos)
        return false;
    const auto last = key.find_last_not_of('_');
    return key.substr(first, last - first + 1).find('_') != std::string_view::npos;
}

ParserLease::ParserLease(qsizetype textSize) : m_large(textSize > keptBufferSize) { }

ParserLease::~ParserLease()
{
    // Replacing the parser frees its buffers, so no element may be used after the lease ends.
    if (m_large)
        threadParser() = simdjson::dom::parser();
}

simdjson::dom::parser &ParserLease::parser() const
{
    return threadParser();
}

} // namespace RecordReader
