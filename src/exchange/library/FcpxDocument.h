#pragma once

#include "model/QBModelFwd.h"
#include "state/StateTypes.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <unordered_map>

// A library the video editor sent, held as one in-memory XML document that later steps edit in
// place. Elements are handed out as shared handles, one per node, so that a clip held in the drop's
// sets and in a pending file is the same object and compares equal by pointer.
class XmlDocument {
 public:
  // The document of `text`, CDATA sections, the declaration and the doctype kept as they are; none
  // with `error` set when it is not well-formed XML.
  static XmlDocumentPtr parse(const QString& text, QString* error = nullptr);

  // The root element (null when the document has none).
  pugi::xml_node root() const { return storage_->document_element(); }
  // The one handle of `node` (null for a null node).
  XmlElementPtr element(pugi::xml_node node);
  // The document as text, indented by four spaces.
  QByteArray toByteArray() const;

 private:
  XmlDocument() = default;
  std::shared_ptr<pugi::xml_document> storage_;
  std::unordered_map<pugi::xml_node_struct*, XmlElementPtr> elements_;
};

// One element of an XmlDocument. It keeps the document's storage alive, so a clip held by a pending
// file stays readable after the drop has let its document go.
class XmlElement {
 public:
  XmlElement(std::shared_ptr<pugi::xml_document> storage, pugi::xml_node node)
      : storage_(std::move(storage)), node_(node) {}
  pugi::xml_node node() const { return node_; }
  QString name() const { return QString::fromUtf8(node_.name()); }
  bool hasAttribute(const char* name) const { return !node_.attribute(name).empty(); }
  // The attribute's text; empty when absent.
  QString attribute(const char* name) const { return QString::fromUtf8(node_.attribute(name).value()); }

 private:
  std::shared_ptr<pugi::xml_document> storage_;
  pugi::xml_node node_;
};

namespace fcpxml {
// The attribute's text as a QString (empty when absent).
inline QString text(const pugi::xml_attribute& attribute) { return QString::fromUtf8(attribute.value()); }
inline QString text(pugi::xml_node node, const char* attribute) { return text(node.attribute(attribute)); }
}  // namespace fcpxml
