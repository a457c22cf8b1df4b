#include "cli/json_lines.h"

namespace stb::cli {

namespace {

// Length of the UTF-8 sequence at text[i], 0 when it is not a valid one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
    i += length;
  }
  return out + "\"";
}

CJsonObject& CJsonObject::Field(std::string_view key, const std::string& value) {
  if (!m_fields.empty()) m_fields += ", ";
  m_fields += JsonString(key) + ": " + value;
  return *this;
}

CJsonObject& CJsonObject::Add(std::string_view key, std::string_view text) {
  return Field(key, JsonString(text));
}

CJsonObject& CJsonObject::Add(std::string_view key, const std::optional<std::string>& text) {
  return text ? Add(key, std::string_view(*text)) : AddNull(key);
}

CJsonObject& CJsonObject::Add(std::string_view key, std::uint64_t number) {
  return Field(key, std::to_string(number));
}

CJsonObject& CJsonObject::Add(std::string_view key, int number) {
  return Field(key, std::to_string(number));
}

CJsonObject& CJsonObject::Add(std::string_view key, double number) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", number);
  return Field(key, text);
}

CJsonObject& CJsonObject::Add(std::string_view key, bool value) {
  return Field(key, value ? "true" : "false");
}

CJsonObject& CJsonObject::AddNull(std::string_view key) { return Field(key, "null"); }

double CJsonLines::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void CJsonLines::Write(const CJsonObject& object) {
  const std::string line = object.Text() + "\n";
  std::lock_guard lock(m_mutex);
  std::fputs(line.c_str(), m_out);
  if (m_watch != nullptr)
    m_watch->Check(m_out);
  else
    std::fflush(m_out);
}

}  // namespace stb::cli
