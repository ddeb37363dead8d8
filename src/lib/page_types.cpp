#include "lib/page_types.h"

namespace quorl {
namespace {

bool isIdentifier(std::string_view key) {
  const auto start = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
  };
  if (key.empty() || !start(key.front())) return false;
  for (const char c : key) {
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string stringLiteral(std::string_view text) { return Json(text).dump(); }

std::string propertyName(std::string_view key) {
  return isIdentifier(key) ? std::string(key) : stringLiteral(key);
}

bool isIntersection(const PageType& type) {
  return type.kind == PageType::Kind::Object && !type.items.empty() &&
         type.items.size() + (type.members.empty() ? 0 : 1) > 1;
}

bool isUnion(const PageType& type) {
  return type.kind == PageType::Kind::Union ||
         (type.kind == PageType::Kind::Object && type.members.empty() && type.items.size() == 1 &&
          isUnion(type.items.front()));
}

std::string grouped(const PageType& type, bool needed) {
  return needed ? "(" + typeScript(type) + ")" : typeScript(type);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

std::string objectType(const PageType& type) {
  std::vector<std::string> parts;
  // A union spread beside other keys is bracketed, as & binds tighter than |.
  const bool bracket = type.items.size() + (type.members.empty() ? 0 : 1) > 1;
  for (const auto& spread : type.items)
    parts.push_back(grouped(spread, bracket && isUnion(spread)));
  if (!type.members.empty()) {
    std::vector<std::string> members;
    for (const auto& member : type.members) {
      members.push_back(propertyName(member.key) + (member.optional ? "?: " : ": ") +
                        typeScript(member.type));
    }
    parts.push_back("{ " + joined(members, "; ") + " }");
  }
  return parts.empty() ? "Record<string, never>" : joined(parts, " & ");
}

// The check of `type` as a function of one unknown value, named for its depth so nested checks
// never shadow one another.
std::string checkFunction(const PageType& type, int depth);

std::string check(const PageType& type, const std::string& value, int depth) {
  using Kind = PageType::Kind;
  switch (type.kind) {
    case Kind::Null:
      return value + " === null";
    case Kind::Boolean:
      return "typeof " + value + " === \"boolean\"";
    case Kind::Number:
      return "Number.isFinite(" + value + ")";
    case Kind::String:
      return "typeof " + value + " === \"string\"";
    case Kind::Literal:
      return value + " === " + stringLiteral(type.literal);
    case Kind::Unknown:
      return "true";
    case Kind::JsonObject:
      return "isObject(" + value + ")";
    case Kind::Union: {
      std::vector<std::string> items;
      for (const auto& item : type.items) items.push_back("(" + check(item, value, depth) + ")");
      return items.empty() ? "false" : joined(items, " || ");
    }
    case Kind::Array:
    case Kind::Tuple:
    case Kind::Object:
      return checkFunction(type, depth) + "(" + value + ")";
  }
  return "false";
}

std::string checkFunction(const PageType& type, int depth) {
  using Kind = PageType::Kind;
  const auto name = "v" + std::to_string(depth);
  std::vector<std::string> parts;
  if (type.kind == Kind::Array) {
    const auto item = "i" + std::to_string(depth);
    parts.push_back("Array.isArray(" + name + ")");
    parts.push_back(name + ".every((" + item + ": unknown) => " +
                    check(type.items.front(), item, depth + 1) + ")");
  } else if (type.kind == Kind::Tuple) {
    parts.push_back("Array.isArray(" + name + ")");
    parts.push_back(name + ".length === " + std::to_string(type.items.size()));
    for (std::size_t i = 0; i < type.items.size(); ++i) {
      parts.push_back(check(type.items[i], name + "[" + std::to_string(i) + "]", depth + 1));
    }
  } else {
    parts.push_back("isObject(" + name + ")");
    for (const auto& spread : type.items)
      parts.push_back("(" + check(spread, name, depth + 1) + ")");
    for (const auto& member : type.members) {
      const auto key = name + "[" + stringLiteral(member.key) + "]";
      const auto inner = check(member.type, key, depth + 1);
      parts.push_back(member.optional ? "(" + key + " === undefined || " + inner + ")"
                                      : "(" + inner + ")");
    }
  }
  return "((" + name + ": unknown): boolean => " + joined(parts, " && ") + ")";
}

}  // namespace

std::string typeScriptCheck(const PageType& type, const std::string& value) {
  return check(type, value, 0);
}

std::string typeScriptEventModule(const std::vector<PageEvent>& events) {
  std::string text =
      "// Written at build time from the host's event table (src/lib/bridge_events.h) by\n"
      "// tools/page-commands.mjs. Do not edit: change the table and build again.\n\n"
      "/** Every event the host sends the page, with its payload. */\n"
      "export interface EventTable {\n";
  for (const auto& event : events) {
    text += "  " + propertyName(event.name) + ": " + typeScript(event.payload) + ";\n";
  }
  text += "}\n\n/** The events' names, in the table's order. */\nexport const eventNames = [\n";
  for (const auto& event : events) text += "  " + stringLiteral(event.name) + ",\n";
  text +=
      "] as const;\n\n"
      "const isObject = (value: unknown): value is Record<string, unknown> =>\n"
      "  typeof value === \"object\" && value !== null && !Array.isArray(value);\n\n"
      "/** Whether a value is the payload of each event, as the table describes it. */\n"
      "export const eventPayloadChecks: {\n"
      "  readonly [N in keyof EventTable]: (value: unknown) => value is EventTable[N];\n"
      "} = {\n";
  for (const auto& event : events) {
    text += "  " + propertyName(event.name) + ": (value: unknown): value is EventTable[" +
            stringLiteral(event.name) + "] =>\n    " + typeScriptCheck(event.payload, "value") +
            ",\n";
  }
  text += "};\n";
  return text;
}

std::string typeScript(const PageType& type) {
  using Kind = PageType::Kind;
  switch (type.kind) {
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return "boolean";
    case Kind::Number:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Literal:
      return stringLiteral(type.literal);
    case Kind::Unknown:
      return "unknown";
    case Kind::JsonObject:
      return "Record<string, unknown>";
    case Kind::Array: {
      const auto& item = type.items.front();
      return "readonly " + grouped(item, isUnion(item) || isIntersection(item)) + "[]";
    }
    case Kind::Tuple: {
      std::vector<std::string> items;
      for (const auto& item : type.items) items.push_back(typeScript(item));
      return "[" + joined(items, ", ") + "]";
    }
    case Kind::Union: {
      std::vector<std::string> items;
      for (const auto& item : type.items) items.push_back(typeScript(item));
      return joined(items, " | ");
    }
    case Kind::Object:
      return objectType(type);
  }
  return "unknown";
}

std::string typeScriptModule(const std::vector<PageCommand>& commands) {
  std::string text =
      "// Written at build time from the host's command table (src/lib/bridge_commands.h) by\n"
      "// tools/page-commands.mjs. Do not edit: change the table and build again.\n\n"
      "/** Every command the page may call: its arguments and what the host answers. */\n"
      "export interface CommandTable {\n";
  for (const auto& command : commands) {
    text += "  " + propertyName(command.name) + ": {\n    args: " + typeScript(command.args) +
            ";\n    result: " + typeScript(command.reply) + ";\n  };\n";
  }
  text += "}\n\n/** The commands' names, in the table's order. */\nexport const commandNames = [\n";
  for (const auto& command : commands) text += "  " + stringLiteral(command.name) + ",\n";
  text += "] as const;\n";
  return text;
}

}  // namespace quorl
