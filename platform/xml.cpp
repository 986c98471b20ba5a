#include "platform/xml.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

// The billion-laughs limits are declared only under XML_DTD, which the installed library is
// built with but its public header does not define.
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
extern "C" {
XMLPARSEAPI(XML_Bool)
XML_SetBillionLaughsAttackProtectionMaximumAmplification(XML_Parser parser, float factor);
XMLPARSEAPI(XML_Bool)
XML_SetBillionLaughsAttackProtectionActivationThreshold(XML_Parser parser,
                                                        unsigned long long bytes);
}
#else
#error "expat 2.4.0 or later is needed for its protection against entity expansion"
#endif

namespace plat {

enum class LineStyle { kLf, kCrLf, kCr };

// Nodes live in their document's deque and point at each other with plain pointers, so that
// freeing a tree of any depth is one flat loop.
struct XmlNodeData {
  int type = XML_DOCUMENT;
  std::string name;  // UTF-8 as expat gives it
  std::string text;  // UTF-8, line breaks as expat normalises them (LF)
  std::vector<std::pair<std::string, std::string>> attributes;
  XmlNodeData* parent = nullptr;
  XmlNodeData* first_child = nullptr;
  XmlNodeData* last_child = nullptr;
  XmlNodeData* next = nullptr;
  const LineStyle* style = nullptr;  // the document's
};

namespace {

constexpr std::size_t kPieceSize = 16384;
// Text that entity references may produce beyond the input itself: expat's own defaults,
// set here so that a library built with looser ones cannot change them.
constexpr float kMaxAmplification = 100.0f;
constexpr unsigned long long kAmplificationThreshold = 8ull * 1024 * 1024;

struct Document {
  std::deque<XmlNodeData> nodes;  // nodes.front() is the document node
  LineStyle style = LineStyle::kLf;
  int status = 0;

  Document() {
    nodes.emplace_back();
    nodes.front().style = &style;
  }
  Document(const Document&) = delete;  // the nodes point at style
  Document& operator=(const Document&) = delete;
  XmlNodeData* root() { return &nodes.front(); }
};

// Finds the first line end in the raw bytes of the file, in code units of the encoding
// (UTF-16 when the file starts with a UTF-16 byte-order mark or "<" in UTF-16).
class LineEndSniffer {
 public:
  void feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !done_; ++i) take(static_cast<unsigned char>(bytes[i]));
  }
  LineStyle finish() {
    if (!done_ && !width_known_ && head_.size() == 1) unit(head_[0]);  // a one-byte file
    if (!done_ && pending_cr_) style_ = LineStyle::kCr;
    return style_;
  }

 private:
  void take(unsigned char byte) {
    if (!width_known_) {
      head_.push_back(byte);
      if (head_.size() < 2) return;
      const unsigned char a = head_[0], b = head_[1];
      little_ = (a == 0xFF && b == 0xFE) || (a == 0x3C && b == 0x00);
      big_ = (a == 0xFE && b == 0xFF) || (a == 0x00 && b == 0x3C);
      width_known_ = true;
      for (unsigned char h : head_) take(h);
      return;
    }
    if (!little_ && !big_) return unit(byte);
    if (!have_half_) {
      half_ = byte;
      have_half_ = true;
      return;
    }
    have_half_ = false;
    unit(little_ ? (byte << 8 | half_) : (half_ << 8 | byte));
  }
  void unit(unsigned value) {
    if (pending_cr_) {
      style_ = value == '\n' ? LineStyle::kCrLf : LineStyle::kCr;
      done_ = true;
    } else if (value == '\r') {
      pending_cr_ = true;
    } else if (value == '\n') {
      style_ = LineStyle::kLf;
      done_ = true;
    }
  }

  std::vector<unsigned char> head_;
  bool width_known_ = false, little_ = false, big_ = false;
  bool have_half_ = false;
  unsigned half_ = 0;
  bool pending_cr_ = false, done_ = false;
  LineStyle style_ = LineStyle::kLf;
};

// The state of expat's callbacks while one document is built.
struct Builder {
  Document* doc;
  XmlNodeData* current;
  XmlNodeData* cdata = nullptr;  // the open CDATA section, which takes the character data

  XmlNodeData* add(int type) {
    doc->nodes.emplace_back();
    XmlNodeData* node = &doc->nodes.back();
    node->type = type;
    node->parent = current;
    node->style = &doc->style;
    if (current->last_child)
      current->last_child->next = node;
    else
      current->first_child = node;
    current->last_child = node;
    return node;
  }
};

Builder& builder(void* data) { return *static_cast<Builder*>(data); }

void on_start_element(void* data, const XML_Char* name, const XML_Char** attributes) {
  Builder& b = builder(data);
  XmlNodeData* node = b.add(XML_ELEMENT);
  node->name = name;
  for (const XML_Char** a = attributes; a[0]; a += 2) node->attributes.emplace_back(a[0], a[1]);
  b.current = node;
}

void on_end_element(void* data, const XML_Char*) {
  Builder& b = builder(data);
  if (b.current->parent) b.current = b.current->parent;
}

void on_characters(void* data, const XML_Char* s, int len) {
  Builder& b = builder(data);
  (b.cdata ? b.cdata : b.current)->text.append(s, static_cast<std::size_t>(len));
}

void on_comment(void* data, const XML_Char* s) { builder(data).add(XML_COMMENT)->text = s; }

void on_processing_instruction(void* data, const XML_Char* target, const XML_Char* s) {
  XmlNodeData* node = builder(data).add(XML_PROCESSING_INSTRUCTION);
  node->name = target;
  node->text = s;
}

void on_start_cdata(void* data) {
  Builder& b = builder(data);
  b.cdata = b.add(XML_CDATA);
}

void on_end_cdata(void* data) { builder(data).cdata = nullptr; }

// Comments and processing instructions of the internal subset go under the declaration.
void on_start_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  Builder& b = builder(data);
  b.current = b.add(XML_DOCTYPE);
}

void on_end_doctype(void* data) {
  Builder& b = builder(data);
  if (b.current->type == XML_DOCTYPE && b.current->parent) b.current = b.current->parent;
}

using ParserOwner = std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)>;

ParserOwner make_parser(Builder* b) {
  ParserOwner parser(XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) return parser;
  XML_Parser p = parser.get();
  XML_SetUserData(p, b);
  XML_SetElementHandler(p, on_start_element, on_end_element);
  XML_SetCharacterDataHandler(p, on_characters);
  XML_SetCommentHandler(p, on_comment);
  XML_SetProcessingInstructionHandler(p, on_processing_instruction);
  XML_SetCdataSectionHandler(p, on_start_cdata, on_end_cdata);
  XML_SetDoctypeDeclHandler(p, on_start_doctype, on_end_doctype);
  // No external entity or external DTD is ever read.
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, kMaxAmplification);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(p, kAmplificationThreshold);
  return parser;
}

ssize_t read_some(int fd, void* buffer, std::size_t count) {
  ssize_t n;
  do n = read(fd, buffer, count);
  while (n < 0 && errno == EINTR);
  return n;
}

// Feeds the open file to expat piece by piece; records the first parser error.
void parse_file(int fd, long long size, Document& doc) {
  Builder b{&doc, doc.root()};
  ParserOwner parser = make_parser(&b);
  if (!parser) {
    doc.status = XML_ERROR_NO_MEMORY;
    return;
  }
  LineEndSniffer sniffer;
  long long total = 0;
  for (;;) {
    void* buffer = XML_GetBuffer(parser.get(), kPieceSize);
    if (!buffer) break;
    ssize_t n = read_some(fd, buffer, kPieceSize);
    if (n < 0) n = 0;
    total += n;
    sniffer.feed(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
    const bool last = n == 0 || total >= size;
    if (XML_ParseBuffer(parser.get(), static_cast<int>(n), last) == XML_STATUS_ERROR) break;
    if (last) break;
  }
  doc.status = XML_GetErrorCode(parser.get());
  // The texts of a load that stopped early are shown in the style found so far.
  doc.style = sniffer.finish();
}

std::mutex& table_lock() {
  static std::mutex lock;
  return lock;
}

std::map<int, std::unique_ptr<Document>>& documents() {
  static std::map<int, std::unique_ptr<Document>> table;
  return table;
}

Document* find_document(int number) {
  auto it = documents().find(number);
  return it == documents().end() ? nullptr : it->second.get();
}

Text styled(const std::string& utf8, const LineStyle* style) {
  Text text = from_utf8(utf8);
  if (!style || *style == LineStyle::kLf || text.find(u'\n') == Text::npos) return text;
  Text out;
  out.reserve(text.size() + text.size() / 8);
  for (char16_t c : text) {
    if (c != u'\n')
      out += c;
    else if (*style == LineStyle::kCrLf)
      out += u"\r\n";
    else
      out += u'\r';
  }
  return out;
}

}  // namespace

bool xml_load_file(int document, const Text& path) {
  xml_free(document);
  if (path.empty()) return false;
  // Without O_NONBLOCK a named pipe would hold the caller up; it counts as an empty file.
  UniqueFd fd(open(to_utf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return false;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return false;
  // A folder opens but yields no bytes: it is loaded as an empty input, which fails to parse.
  if (!S_ISDIR(st.st_mode) && st.st_size == 0) return false;
  auto doc = std::make_unique<Document>();
  parse_file(fd.get(), static_cast<long long>(st.st_size), *doc);
  std::lock_guard<std::mutex> guard(table_lock());
  documents()[document] = std::move(doc);
  return true;
}

int xml_status(int document) {
  std::lock_guard<std::mutex> guard(table_lock());
  Document* doc = find_document(document);
  return doc ? doc->status : -1;
}

XmlNode xml_main_node(int document) {
  std::lock_guard<std::mutex> guard(table_lock());
  Document* doc = find_document(document);
  if (!doc) return nullptr;
  for (XmlNode node = doc->root()->first_child; node; node = node->next)
    if (node->type == XML_ELEMENT) return node;
  return nullptr;
}

XmlNode xml_first_child(XmlNode node) { return node ? node->first_child : nullptr; }

XmlNode xml_next_node(XmlNode node) { return node ? node->next : nullptr; }

int xml_node_type(XmlNode node) { return node ? node->type : -1; }

Text xml_node_name(XmlNode node) {
  if (!node || (node->type != XML_ELEMENT && node->type != XML_PROCESSING_INSTRUCTION))
    return Text();
  return from_utf8(node->name);
}

Text xml_node_text(XmlNode node) {
  if (!node) return Text();
  return styled(node->text, node->style);
}

void xml_free(int document) {
  std::unique_ptr<Document> doc;
  {
    std::lock_guard<std::mutex> guard(table_lock());
    auto it = documents().find(document);
    if (it == documents().end()) return;
    doc = std::move(it->second);
    documents().erase(it);
  }
}

void xml_shutdown() {
  std::map<int, std::unique_ptr<Document>> all;
  {
    std::lock_guard<std::mutex> guard(table_lock());
    all.swap(documents());
  }
}

}  // namespace plat
