#include "sheets/workbook_reader.h"

#include <expat.h>
#include <unzip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "csv/csv.h"
#include "sheets/messages.h"

namespace golvara::sheets {

namespace {

constexpr std::size_t kReadPiece = std::size_t{1} << 16;
constexpr std::size_t kSheetColumns = 16'384;
constexpr std::size_t kSheetRows = 1'048'576;
constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;

// --- The zip archive, read from memory through minizip's file functions.

struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  std::uint64_t at = 0;
};

voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int) {
  auto* file = static_cast<MemoryFile*>(opaque);
  file->at = 0;
  return file;
}

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  const std::uint64_t left =
      file->bytes.size() - std::min<std::uint64_t>(file->at, file->bytes.size());
  const auto n = static_cast<uLong>(std::min<std::uint64_t>(left, size));
  if (n > 0) std::memcpy(buffer, file->bytes.data() + file->at, n);
  file->at += n;
  return n;
}

uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->at;
}

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file->at;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = file->bytes.size();
  if (offset > file->bytes.size() || base > file->bytes.size() - offset) return -1;
  file->at = base + offset;
  return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf) {
  return 0;
}

int ZCALLBACK ErrorMemory(voidpf, voidpf) {
  return 0;
}

// Receives a part's bytes as they are unpacked; a failure stops the unpacking.
using PartSink = std::function<Status(std::string_view piece, bool last)>;

class Archive final {
 public:
  Archive(std::span<const std::uint8_t> bytes, const WorkbookLimits& limits)
      : file_{bytes}, limits_(limits) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenMemory;
    functions.zread_file = ReadMemory;
    functions.zwrite_file = WriteMemory;
    functions.ztell64_file = TellMemory;
    functions.zseek64_file = SeekMemory;
    functions.zclose_file = CloseMemory;
    functions.zerror_file = ErrorMemory;
    functions.opaque = &file_;
    zip_ = unzOpen2_64("workbook", &functions);
    // Past the ratio's free bytes, every byte of the file may unpack to `ratio` bytes.
    const std::uint64_t allowed =
        limits.ratioFreeBytes + limits.ratio * static_cast<std::uint64_t>(bytes.size());
    ratioBudget_ = std::min(allowed, limits.unpackedBytes);
  }
  ~Archive() {
    if (zip_ != nullptr) unzClose(zip_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  Status Open() {
    if (zip_ == nullptr) return Errorf(msg::WorkbookNotZip);
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(zip_, &info) != UNZ_OK) return Errorf(msg::WorkbookNotZip);
    if (info.number_entry > limits_.parts) {
      return Errorf(msg::WorkbookTooManyParts, {static_cast<std::int64_t>(limits_.parts)});
    }
    return std::nullopt;
  }

  bool Has(const std::string& name) { return unzLocateFile(zip_, name.c_str(), 1) == UNZ_OK; }

  // The declared unpacked size of the part `name`, for progress only.
  std::uint64_t DeclaredSize(const std::string& name) {
    if (!Has(name)) return 0;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return 0;
    }
    return info.uncompressed_size;
  }

  // Unpacks the part `name` into `sink`, counting every byte against the limits (never
  // trusting the sizes the archive declares).
  Status Read(const std::string& name, const PartSink& sink) {
    if (!Has(name)) return Errorf(msg::WorkbookPartMissing, {std::string_view(name)});
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        (info.flag & 1) != 0 || unzOpenCurrentFile(zip_) != UNZ_OK) {
      return Errorf(msg::WorkbookDamaged, {std::string_view(name)});
    }
    std::vector<char> buffer(kReadPiece);
    Status failure;
    for (;;) {
      const int n = unzReadCurrentFile(zip_, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (n < 0) {
        failure = Errorf(msg::WorkbookDamaged, {std::string_view(name)});
        break;
      }
      unpacked_ += static_cast<std::uint64_t>(n);
      if (unpacked_ > limits_.unpackedBytes) {
        failure = Errorf(msg::WorkbookTooLarge,
                         {static_cast<std::int64_t>(limits_.unpackedBytes / kMegabyte)});
        break;
      }
      if (unpacked_ > ratioBudget_) {
        failure = Errorf(msg::WorkbookBomb, {static_cast<std::int64_t>(limits_.ratio)});
        break;
      }
      failure = sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)), n == 0);
      if (failure || n == 0) break;
    }
    const int closed = unzCloseCurrentFile(zip_);
    if (!failure && closed != UNZ_OK)
      failure = Errorf(msg::WorkbookDamaged, {std::string_view(name)});
    return failure;
  }

 private:
  MemoryFile file_;
  WorkbookLimits limits_;
  unzFile zip_ = nullptr;
  std::uint64_t unpacked_ = 0;
  std::uint64_t ratioBudget_ = 0;
};

// --- XML parts, streamed through expat.

// The element and attribute names of a part without their prefixes: spreadsheets write the
// same elements with and without them ("x:row", "row"). The parts' few names never collide
// across namespaces, and expat parses far faster without resolving them.
std::string_view LocalName(const XML_Char* name) {
  const std::string_view whole(name);
  const std::size_t colon = whole.rfind(':');
  return colon == std::string_view::npos ? whole : whole.substr(colon + 1);
}

std::optional<std::string_view> Attribute(const XML_Char** attributes, std::string_view local) {
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    if (LocalName(a[0]) == local) return std::string_view(a[1]);
  }
  return std::nullopt;
}

// What a part's reader does with its elements.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void Start(std::string_view element, const XML_Char** attributes) = 0;
  virtual void End(std::string_view element) = 0;
  virtual void Text(std::string_view) {}
  // A failure the handler found, which stops the parsing.
  Status failure;
};

class XmlPart final {
 public:
  XmlPart(std::string name, XmlHandler& handler)
      : name_(std::move(name)), handler_(handler), parser_(XML_ParserCreate(nullptr)) {
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser_, CharacterData);
    XML_SetStartDoctypeDeclHandler(parser_, Doctype);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~XmlPart() { XML_ParserFree(parser_); }
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;

  Status Feed(std::string_view piece, bool last) {
    if (parser_ == nullptr) return Errorf(msg::ReasonNoMemory);
    const XML_Status status =
        XML_Parse(parser_, piece.data(), static_cast<int>(piece.size()), last ? 1 : 0);
    if (doctype_) return Errorf(msg::WorkbookDoctype, {std::string_view(name_)});
    if (handler_.failure) return handler_.failure;
    if (status != XML_STATUS_OK) {
      return Errorf(
          msg::WorkbookXml,
          {std::string_view(name_), std::string_view(XML_ErrorString(XML_GetErrorCode(parser_))),
           static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser_))});
    }
    return std::nullopt;
  }

 private:
  static void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<XmlPart*>(data)->Started(LocalName(name), attributes);
  }
  static void XMLCALL EndElement(void* data, const XML_Char* name) {
    auto* self = static_cast<XmlPart*>(data);
    self->handler_.End(LocalName(name));
    self->StopOnFailure();
  }
  static void XMLCALL CharacterData(void* data, const XML_Char* text, int length) {
    auto* self = static_cast<XmlPart*>(data);
    self->handler_.Text(std::string_view(text, static_cast<std::size_t>(length)));
    self->StopOnFailure();
  }
  // A workbook part never declares a document type; refusing one keeps every entity, and so
  // every "billion laughs", out.
  static void XMLCALL Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* self = static_cast<XmlPart*>(data);
    self->doctype_ = true;
    XML_StopParser(self->parser_, XML_FALSE);
  }
  void Started(std::string_view element, const XML_Char** attributes) {
    handler_.Start(element, attributes);
    StopOnFailure();
  }
  void StopOnFailure() {
    if (handler_.failure && !stopped_) {
      stopped_ = true;
      XML_StopParser(parser_, XML_FALSE);
    }
  }

  std::string name_;
  XmlHandler& handler_;
  XML_Parser parser_;
  bool doctype_ = false;
  bool stopped_ = false;
};

Status ReadXml(Archive& archive, const std::string& name, XmlHandler& handler) {
  XmlPart part(name, handler);
  return archive.Read(
      name, [&part](std::string_view piece, bool last) { return part.Feed(piece, last); });
}

// --- Relationships: which part is the workbook, which are its sheets and its shared texts.

// `target` of a relationship of the part in `folder` ("xl/"), as a name in the archive.
std::string ResolveTarget(std::string_view folder, std::string_view target) {
  std::string path = target.starts_with('/') ? std::string(target.substr(1))
                                             : std::string(folder) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::string FolderOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string RelationshipsOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return FolderOf(part) + "_rels/" + std::string(file) + ".rels";
}

struct Relationship {
  std::string type;
  std::string target;
};

class RelationshipsHandler final : public XmlHandler {
 public:
  void Start(std::string_view element, const XML_Char** attributes) override {
    if (element != "Relationship") return;
    const auto id = Attribute(attributes, "Id");
    const auto type = Attribute(attributes, "Type");
    const auto target = Attribute(attributes, "Target");
    const auto mode = Attribute(attributes, "TargetMode");
    if (!id || !type || !target || (mode && *mode == "External")) return;
    byId.emplace(std::string(*id), Relationship{std::string(*type), std::string(*target)});
  }
  void End(std::string_view) override {}
  std::map<std::string, Relationship> byId;
};

bool TypeIs(const Relationship& r, std::string_view last) {
  return r.type.ends_with("/" + std::string(last));
}

struct SheetEntry {
  std::string relationship;
  bool visible = true;
};

class WorkbookHandler final : public XmlHandler {
 public:
  void Start(std::string_view element, const XML_Char** attributes) override {
    if (element != "sheet") return;
    SheetEntry sheet;
    if (const auto id = Attribute(attributes, "id")) sheet.relationship = std::string(*id);
    if (const auto state = Attribute(attributes, "state")) sheet.visible = *state == "visible";
    sheets.push_back(std::move(sheet));
  }
  void End(std::string_view) override {}
  std::vector<SheetEntry> sheets;
};

// --- Cell texts.

// Counts characters as they arrive, to refuse a cell past kMaxCellCharacters.
class CellText final {
 public:
  bool Append(std::string_view piece) {
    for (const char c : piece) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters_;
    }
    if (characters_ > kMaxCellCharacters) return false;
    text_ += piece;
    return true;
  }
  void Clear() {
    text_.clear();
    characters_ = 0;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::size_t characters_ = 0;
};

// The texts a workbook shares between its cells, kept in one buffer of at most the limit of
// the sheet's text.
class SharedStrings final : public XmlHandler {
 public:
  explicit SharedStrings(std::uint64_t limit) : limit_(limit) {}
  void Start(std::string_view element, const XML_Char**) override {
    if (element == "si") {
      inItem_ = true;
      text_.Clear();
    } else if (element == "rPh") {
      ++phonetic_;  // a reading guide beside East Asian text, not part of it
    } else if (element == "t" && inItem_ && phonetic_ == 0) {
      inText_ = true;
    }
  }
  void End(std::string_view element) override {
    if (element == "t") {
      inText_ = false;
    } else if (element == "rPh" && phonetic_ > 0) {
      --phonetic_;
    } else if (element == "si" && inItem_) {
      inItem_ = false;
      starts_.push_back(all_.size());
      all_ += text_.Text();
      if (all_.size() > limit_) {
        failure =
            Errorf(msg::WorkbookSheetTooLarge, {static_cast<std::int64_t>(limit_ / kMegabyte)});
      }
    }
  }
  void Text(std::string_view piece) override {
    if (inText_ && !text_.Append(piece)) {
      failure = Errorf(msg::WorkbookCellTooLong, {std::string_view("(shared text)")});
    }
  }
  std::size_t Count() const { return starts_.size(); }
  std::string_view At(std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : all_.size();
    return std::string_view(all_).substr(starts_[i], end - starts_[i]);
  }

 private:
  std::uint64_t limit_;
  std::string all_;
  std::vector<std::size_t> starts_;
  CellText text_;
  bool inItem_ = false;
  bool inText_ = false;
  int phonetic_ = 0;
};

// "AB12" as its column (from 0) and row (from 1); nothing for a reference no sheet has.
std::optional<std::pair<std::size_t, std::size_t>> ParseReference(std::string_view reference) {
  std::size_t i = 0;
  std::size_t column = 0;
  while (i < reference.size() && i < 4 && reference[i] >= 'A' && reference[i] <= 'Z') {
    column = column * 26 + static_cast<std::size_t>(reference[i] - 'A' + 1);
    ++i;
  }
  if (i == 0 || column > kSheetColumns) return std::nullopt;
  std::size_t row = 0;
  const auto [end, ec] =
      std::from_chars(reference.data() + i, reference.data() + reference.size(), row);
  if (ec != std::errc() || end != reference.data() + reference.size() || row == 0 ||
      row > kSheetRows) {
    return std::nullopt;
  }
  return std::pair{column - 1, row};
}

// A number cell's value as the CSV export writes numbers: a whole number without a point or
// exponent, any other in its shortest form; a text that is no number stays as it is.
std::string NumberText(std::string_view value) {
  double number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) {
    return std::string(value);
  }
  char buffer[64];
  if (number == std::trunc(number) && std::fabs(number) < 1e15) {
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
    return std::string(buffer, r.ptr);
  }
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string(buffer, r.ptr);
}

// The sheet's cells, written out as CSV lines row by row.
class SheetHandler final : public XmlHandler {
 public:
  SheetHandler(const SharedStrings& shared, const WorkbookLimits& limits, std::string& out)
      : shared_(shared), limits_(limits), out_(out) {}

  void Start(std::string_view element, const XML_Char** attributes) override {
    if (element == "row") {
      StartRow(attributes);
    } else if (element == "c" && inRow_) {
      StartCell(attributes);
    } else if (inCell_ && element == "v") {
      inValue_ = true;
    } else if (inCell_ && element == "is") {
      inInline_ = true;
    } else if (inInline_ && element == "rPh") {
      ++phonetic_;
    } else if (inInline_ && element == "t" && phonetic_ == 0) {
      inValue_ = true;
    }
  }

  void End(std::string_view element) override {
    if (element == "v" || element == "t") {
      inValue_ = false;
    } else if (element == "rPh" && phonetic_ > 0) {
      --phonetic_;
    } else if (element == "is") {
      inInline_ = false;
    } else if (element == "c" && inCell_) {
      EndCell();
    } else if (element == "row" && inRow_) {
      EndRow();
    }
  }

  void Text(std::string_view piece) override {
    if (inValue_ && !value_.Append(piece)) {
      const std::string name = CellName();
      failure = Errorf(msg::WorkbookCellTooLong, {std::string_view(name)});
    }
  }

 private:
  void StartRow(const XML_Char** attributes) {
    std::size_t number = lastRow_ + 1;
    if (const auto r = Attribute(attributes, "r")) {
      const auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), number);
      if (ec != std::errc() || end != r->data() + r->size() || number == 0 || number > kSheetRows) {
        failure = Errorf(msg::WorkbookBadCell, {*r});
        return;
      }
    }
    if (number <= lastRow_) {
      failure = Errorf(msg::WorkbookRowsOutOfOrder,
                       {static_cast<std::int64_t>(number), static_cast<std::int64_t>(lastRow_)});
      return;
    }
    row_ = number;
    inRow_ = true;
    cells_.clear();
    nextColumn_ = 0;
  }

  void StartCell(const XML_Char** attributes) {
    column_ = nextColumn_;
    if (const auto r = Attribute(attributes, "r")) {
      const auto reference = ParseReference(*r);
      if (!reference || reference->second != row_) {
        failure = Errorf(msg::WorkbookBadCell, {*r});
        return;
      }
      column_ = reference->first;
    }
    if (column_ >= kSheetColumns) {
      const std::string name = CellName();
      failure = Errorf(msg::WorkbookBadCell, {std::string_view(name)});
      return;
    }
    type_ = std::string(Attribute(attributes, "t").value_or("n"));
    value_.Clear();
    inCell_ = true;
  }

  void EndCell() {
    inCell_ = false;
    inValue_ = false;
    inInline_ = false;
    nextColumn_ = column_ + 1;
    const std::string& value = value_.Text();
    std::string text;
    if (type_ == "s") {
      std::size_t index = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
      if (ec != std::errc() || end != value.data() + value.size() || index >= shared_.Count()) {
        const std::string name = CellName();
        failure = Errorf(msg::WorkbookSharedString,
                         {std::string_view(name), static_cast<std::int64_t>(index)});
        return;
      }
      text = shared_.At(index);
    } else if (type_ == "b") {
      text = value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
    } else if (type_ == "n") {
      text = value.empty() ? std::string() : NumberText(value);
    } else {
      text = value;  // inlineStr, str (a formula's text), e, d: the text as saved
    }
    if (text.empty()) return;
    if (cells_.size() <= column_) cells_.resize(column_ + 1);
    cells_[column_] = std::move(text);
  }

  void EndRow() {
    inRow_ = false;
    if (cells_.empty()) return;  // a row with nothing in it, as a line with nothing on it
    if (!headerSeen_) {
      headerSeen_ = true;
      width_ = cells_.size();
    }
    for (; lastRow_ + 1 < row_; ++lastRow_) out_ += '\n';
    lastRow_ = row_;
    const std::size_t fields = std::max(width_, cells_.size());
    for (std::size_t c = 0; c < fields; ++c) {
      if (c > 0) out_ += ',';
      if (c < cells_.size()) out_ += csv::detail::sanitizeCsvField(cells_[c]);
    }
    out_ += '\n';
    if (out_.size() > limits_.textBytes) {
      failure = Errorf(msg::WorkbookSheetTooLarge,
                       {static_cast<std::int64_t>(limits_.textBytes / kMegabyte)});
    }
  }

  std::string CellName() const {
    std::string letters;
    for (std::size_t n = column_ + 1; n > 0; n = (n - 1) / 26) {
      letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    }
    return letters + std::to_string(row_);
  }

  const SharedStrings& shared_;
  const WorkbookLimits& limits_;
  std::string& out_;
  std::vector<std::string> cells_;
  CellText value_;
  std::string type_;
  std::size_t row_ = 0;
  std::size_t lastRow_ = 0;
  std::size_t column_ = 0;
  std::size_t nextColumn_ = 0;
  std::size_t width_ = 0;
  bool headerSeen_ = false;
  bool inRow_ = false;
  bool inCell_ = false;
  bool inValue_ = false;
  bool inInline_ = false;
  int phonetic_ = 0;
};

}  // namespace

bool LooksLikeWorkbook(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kZipSignature[] = {'P', 'K', 3, 4};
  return bytes.size() >= sizeof kZipSignature &&
         std::memcmp(bytes.data(), kZipSignature, sizeof kZipSignature) == 0;
}

Result<std::string> WorkbookAsCsv(std::span<const std::uint8_t> bytes, const ReadProgress& progress,
                                  const WorkbookLimits& limits) {
  Archive archive(bytes, limits);
  if (Status failed = archive.Open()) return *failed;

  // The package's relationships name the workbook part; the workbook's name its sheets.
  std::string workbook = "xl/workbook.xml";
  if (archive.Has("_rels/.rels")) {
    RelationshipsHandler root;
    if (Status failed = ReadXml(archive, "_rels/.rels", root)) return *failed;
    for (const auto& [id, relationship] : root.byId) {
      if (TypeIs(relationship, "officeDocument")) {
        workbook = ResolveTarget("", relationship.target);
        break;
      }
    }
  }
  WorkbookHandler sheets;
  if (Status failed = ReadXml(archive, workbook, sheets)) return *failed;
  RelationshipsHandler parts;
  const std::string partsName = RelationshipsOf(workbook);
  if (Status failed = ReadXml(archive, partsName, parts)) return *failed;
  const std::string folder = FolderOf(workbook);

  std::string sheet;
  for (const SheetEntry& entry : sheets.sheets) {
    const auto found = parts.byId.find(entry.relationship);
    if (entry.visible && found != parts.byId.end() && TypeIs(found->second, "worksheet")) {
      sheet = ResolveTarget(folder, found->second.target);
      break;
    }
  }
  if (sheet.empty()) return Errorf(msg::WorkbookNoSheet);

  SharedStrings shared(limits.textBytes);
  for (const auto& [id, relationship] : parts.byId) {
    if (TypeIs(relationship, "sharedStrings")) {
      if (Status failed = ReadXml(archive, ResolveTarget(folder, relationship.target), shared)) {
        return *failed;
      }
      break;
    }
  }

  std::string out;
  SheetHandler handler(shared, limits, out);
  XmlPart part(sheet, handler);
  const std::uint64_t total = std::max<std::uint64_t>(archive.DeclaredSize(sheet), 1);
  std::uint64_t done = 0;
  std::uint64_t reported = 0;
  const Status failed = archive.Read(sheet, [&](std::string_view piece, bool last) -> Status {
    done += piece.size();
    if (progress && done - reported >= kMegabyte) {
      reported = done;
      if (!progress(std::min(done, total), total)) return Errorf(msg::ImportCancelled);
    }
    return part.Feed(piece, last);
  });
  if (failed) return *failed;
  return out;
}

namespace {
constexpr const MessageFormat* kSheetsMessages[] = {
#define GOLVARA_MESSAGE(name, text) &msg::name,
#include "sheets/messages.def"
#undef GOLVARA_MESSAGE
};
}  // namespace

std::span<const MessageFormat* const> SheetsMessages() {
  return kSheetsMessages;
}

}  // namespace golvara::sheets
