// XML documents over expat, addressed by numbers that the program chooses.
#pragma once

#include "platform/text.h"

namespace plat {

// A node is the document's own memory, read without a lock: it lives until its document
// is freed, loaded anew under the same number, or ended by xml_shutdown, and no sooner.
// The layer's shut-down ends the documents only after every worker thread has ended
// (thread_stop_all), and leaves them in place when one has not.
struct XmlNodeData;
using XmlNode = const XmlNodeData*;  // nullptr stands for 0

enum XmlNodeType : int {
  XML_DOCUMENT = 0, XML_ELEMENT = 1, XML_COMMENT = 2, XML_CDATA = 3,
  XML_DOCTYPE = 4, XML_PROCESSING_INSTRUCTION = 5,
};

/// Loads the file into document number; true when a document was made, false when the path
/// is empty or the file cannot be opened or is empty. A parse error stops the load but
/// keeps the nodes built before it (see xml_status). Line breaks in texts follow the style
/// of the file's first line end (CR LF, CR, else LF).
bool xml_load_file(int document, const Text& path);
/// 0 when parsed to the end, otherwise expat's error code.
int xml_status(int document);
XmlNode xml_main_node(int document);
XmlNode xml_first_child(XmlNode node);
XmlNode xml_next_node(XmlNode node);
int xml_node_type(XmlNode node);
/// Element name as written, a processing instruction's target, else empty.
Text xml_node_name(XmlNode node);
/// Element: its own character data, joined; comment, CDATA: content; PI: data.
Text xml_node_text(XmlNode node);
/// Frees the document (nothing for a number without one).
void xml_free(int document);

/// Frees every document; part of the layer's shut-down.
void xml_shutdown();

}  // namespace plat
