#include "transcript/WordRecordWriter.h"

void WordRecordWriter::writeEditedWord(const QBWord&) {}
void WordRecordWriter::writeRestoredWord(const QBWord&) {}
void WordRecordWriter::writeDeleted(const QBWord&, bool) {}
void WordRecordWriter::writeGroupId(const QBWord&) {}
void WordRecordWriter::writeRangeStart(const QBSpeakerRange&) {}
void WordRecordWriter::commit(const clouddb::Reference&) { values_.clear(); }
