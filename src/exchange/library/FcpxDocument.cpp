/*
 * Parses the library text into one pugixml tree, hands out its elements as shared handles and
 * writes the tree back as indented text.
 */
#include "exchange/library/FcpxDocument.h"

#include <sstream>

XmlDocumentPtr XmlDocument::parse(const QString& text, QString* error) {
  auto storage = std::make_shared<pugi::xml_document>();
  const QByteArray bytes = text.toUtf8();
  // CDATA stays CDATA, and the declaration and doctype come back when the library is sent back.
  const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_comments;
  const pugi::xml_parse_result result =
      storage->load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), options, pugi::encoding_utf8);
  if (!result) {
    if (error) *error = QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(result.description())).arg(result.offset);
    return nullptr;
  }
  // The constructor is private, so std::make_shared could not call it.
  auto document = std::shared_ptr<XmlDocument>(new XmlDocument);
  document->storage_ = std::move(storage);
  return document;
}

XmlElementPtr XmlDocument::element(pugi::xml_node node) {
  if (!node) return nullptr;
  // The first request for a node inserts an empty slot, which the next line fills through the
  // reference; later requests return that same handle, whatever edits the node's attributes have
  // had since.
  XmlElementPtr& slot = elements_[node.internal_object()];
  if (!slot) slot = std::make_shared<XmlElement>(storage_, node);
  return slot;
}

QByteArray XmlDocument::toByteArray() const {
  std::ostringstream out;
  storage_->save(out, "    ", pugi::format_default, pugi::encoding_utf8);
  const std::string text = out.str();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
