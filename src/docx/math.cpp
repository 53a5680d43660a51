// Word equations read into TeX.
#include "docx/math.h"

#include <array>
#include <utility>

#include "decode/text.h"

namespace quarn::docx {

using decode::XmlEvent;
using decode::XmlEventKind;

namespace {

struct Symbol {
  char32_t cp;
  std::string_view tex;
};

// Characters written as TeX commands; TeX's own special characters are escaped so that they read
// as text.
constexpr std::array kSymbols{
    Symbol{U'{', "\\{"},          Symbol{U'}', "\\}"},         Symbol{U'\\', "\\backslash"},
    Symbol{U'%', "\\%"},          Symbol{U'#', "\\#"},         Symbol{U'&', "\\&"},
    Symbol{U'$', "\\$"},          Symbol{U'_', "\\_"},         Symbol{U'~', "\\sim"},
    Symbol{U'^', "\\hat{}"},      Symbol{U'α', "\\alpha"},     Symbol{U'β', "\\beta"},
    Symbol{U'γ', "\\gamma"},      Symbol{U'δ', "\\delta"},     Symbol{U'ε', "\\varepsilon"},
    Symbol{U'ϵ', "\\epsilon"},    Symbol{U'ζ', "\\zeta"},      Symbol{U'η', "\\eta"},
    Symbol{U'θ', "\\theta"},      Symbol{U'ι', "\\iota"},      Symbol{U'κ', "\\kappa"},
    Symbol{U'λ', "\\lambda"},     Symbol{U'μ', "\\mu"},        Symbol{U'ν', "\\nu"},
    Symbol{U'ξ', "\\xi"},         Symbol{U'π', "\\pi"},        Symbol{U'ρ', "\\rho"},
    Symbol{U'σ', "\\sigma"},      Symbol{U'ς', "\\varsigma"},  Symbol{U'τ', "\\tau"},
    Symbol{U'υ', "\\upsilon"},    Symbol{U'φ', "\\varphi"},    Symbol{U'ϕ', "\\phi"},
    Symbol{U'χ', "\\chi"},        Symbol{U'ψ', "\\psi"},       Symbol{U'ω', "\\omega"},
    Symbol{U'Γ', "\\Gamma"},      Symbol{U'Δ', "\\Delta"},     Symbol{U'Θ', "\\Theta"},
    Symbol{U'Λ', "\\Lambda"},     Symbol{U'Ξ', "\\Xi"},        Symbol{U'Π', "\\Pi"},
    Symbol{U'Σ', "\\Sigma"},      Symbol{U'Υ', "\\Upsilon"},   Symbol{U'Φ', "\\Phi"},
    Symbol{U'Ψ', "\\Psi"},        Symbol{U'Ω', "\\Omega"},     Symbol{U'≤', "\\leq"},
    Symbol{U'≥', "\\geq"},        Symbol{U'≠', "\\neq"},       Symbol{U'×', "\\times"},
    Symbol{U'÷', "\\div"},        Symbol{U'±', "\\pm"},        Symbol{U'∓', "\\mp"},
    Symbol{U'∞', "\\infty"},      Symbol{U'→', "\\to"},        Symbol{U'←', "\\leftarrow"},
    Symbol{U'⇒', "\\Rightarrow"}, Symbol{U'⇔', "\\Leftrightarrow"}, Symbol{U'↔', "\\leftrightarrow"},
    Symbol{U'≈', "\\approx"},     Symbol{U'≡', "\\equiv"},     Symbol{U'∈', "\\in"},
    Symbol{U'∉', "\\notin"},      Symbol{U'⊂', "\\subset"},    Symbol{U'⊆', "\\subseteq"},
    Symbol{U'⊃', "\\supset"},     Symbol{U'⊇', "\\supseteq"},  Symbol{U'∪', "\\cup"},
    Symbol{U'∩', "\\cap"},        Symbol{U'∂', "\\partial"},   Symbol{U'∇', "\\nabla"},
    Symbol{U'·', "\\cdot"},       Symbol{U'⋅', "\\cdot"},      Symbol{U'…', "\\ldots"},
    Symbol{U'⋯', "\\cdots"},      Symbol{U'∀', "\\forall"},    Symbol{U'∃', "\\exists"},
    Symbol{U'¬', "\\neg"},        Symbol{U'∧', "\\wedge"},     Symbol{U'∨', "\\vee"},
    Symbol{U'∼', "\\sim"},        Symbol{U'∝', "\\propto"},    Symbol{U'∅', "\\emptyset"},
    Symbol{U'−', "-"},            Symbol{U'′', "'"},           Symbol{U'∑', "\\sum"},
    Symbol{U'∏', "\\prod"},       Symbol{U'∫', "\\int"},       Symbol{U'∬', "\\iint"},
    Symbol{U'∭', "\\iiint"},      Symbol{U'∮', "\\oint"},      Symbol{U'∐', "\\coprod"},
    Symbol{U'⋃', "\\bigcup"},     Symbol{U'⋂', "\\bigcap"},    Symbol{U'⋁', "\\bigvee"},
    Symbol{U'⋀', "\\bigwedge"},   Symbol{U'⟨', "\\langle"},    Symbol{U'⟩', "\\rangle"},
    Symbol{U'‖', "\\|"},          Symbol{U'⌊', "\\lfloor"},    Symbol{U'⌋', "\\rfloor"},
    Symbol{U'⌈', "\\lceil"},      Symbol{U'⌉', "\\rceil"},
};

// Linear search in table order, so for a code point listed twice the first entry wins. An empty
// view means no command, and callers then write the character's own bytes.
std::string_view symbol(char32_t cp) {
  for (const Symbol& s : kSymbols)
    if (s.cp == cp) return s.tex;
  return {};
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether `out` ends in a control word such as "\alpha", which a following letter would lengthen.
bool ends_in_control_word(std::string_view out) {
  // Steps back over trailing letters, then needs an unescaped backslash just before them:
  // "x\alpha" gives true, "\\ab" false (the pair is a finished line break), "\{" false (no letter
  // follows).
  std::size_t i = out.size();
  while (i > 0 && is_letter(out[i - 1])) --i;
  return i < out.size() && i > 0 && out[i - 1] == '\\' && (i < 2 || out[i - 2] != '\\');
}

void append(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  // A space keeps "\alpha" followed by "x" from becoming the unknown command "\alphax"; an empty
  // piece changes nothing.
  if (is_letter(piece.front()) && ends_in_control_word(out)) out += ' ';
  out += piece;
}

// The next code point of `s` from `i`; a malformed byte reads as itself.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // Precondition: i < s.size(). The leading byte picks the length and continuation bytes add their
  // low six bits: for 0xC3 0xA9 the length is 2, cp starts at 0x03 and becomes (0x03 << 6) | 0x29
  // = 0xE9.
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the string is read as its first byte alone, so no read goes
  // past s.
  if (i + len > s.size()) len = 1;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

void append_text(std::string& out, std::string_view text) {
  // Each code point is either swapped for its table command or copied as its original bytes, and
  // both go through append, so "αb" becomes "\alpha b".
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t from = i;
    const char32_t cp = next_code_point(text, i);
    std::string_view tex = symbol(cp);
    append(out, tex.empty() ? text.substr(from, i - from) : tex);
  }
}

// The first code point of `s`, or `fallback` when `s` is empty.
char32_t first_code_point(std::string_view s, char32_t fallback) {
  if (s.empty()) return fallback;
  std::size_t i = 0;
  return next_code_point(s, i);
}

std::string_view delimiter(std::string_view chr) {
  // An empty character gives ".", the invisible delimiter of \left and \right. Others map through
  // the table ("⟨" becomes "\langle"); only the first code point counts, and one without an entry
  // also gives ".".
  if (chr.empty()) return ".";
  if (chr == "(" || chr == ")" || chr == "[" || chr == "]" || chr == "|" || chr == "/") return chr;
  std::size_t i = 0;
  std::string_view tex = symbol(next_code_point(chr, i));
  return tex.empty() ? std::string_view(".") : tex;
}

constexpr std::array<std::string_view, 24> kFunctions{
    "sin", "cos",  "tan",  "cot",  "sec", "csc", "sinh", "cosh", "tanh", "coth", "arcsin", "arccos",
    "arctan", "log", "ln", "lg", "exp", "lim", "max", "min", "sup", "inf", "det", "gcd"};

bool is_function_name(std::string_view s) {
  for (std::string_view f : kFunctions)
    if (f == s) return true;
  return false;
}

// A base written as it is when it is one character or one command, and in braces otherwise.
std::string atom(std::string base) {
  // Single when the base is one code point ("x") or a backslash followed only by letters
  // ("\alpha"); "x+1" gets braces. An empty base becomes "{}", which still gives a script
  // something to attach to.
  std::size_t i = 0;
  if (!base.empty()) next_code_point(base, i);
  bool single = !base.empty() && i == base.size();
  if (!single && base.size() > 1 && base[0] == '\\') {
    single = true;
    for (std::size_t k = 1; k < base.size(); ++k) single = single && is_letter(base[k]);
  }
  return single ? base : "{" + base + "}";
}

// Names ending in "Pr" with something before it, such as m:radPr; the bare name "Pr" is not one.
bool is_property(std::string_view name) { return name.size() > 2 && name.ends_with("Pr"); }

}  // namespace

MathReader::~MathReader() {
  if (!budget_) return;
  // What the reader holds is reckoned from the capacities of nodes_ and of each node's kids and
  // handed back in one call.
  std::size_t held = model::array_bytes<Node>(nodes_.capacity());
  for (const Node& node : nodes_) held += model::array_bytes<std::uint32_t>(node.kids.capacity());
  budget_->give_back(held);
}

Result<bool> MathReader::step(const XmlEvent& ev) {
  switch (ev.kind) {
    case XmlEventKind::Start:
    case XmlEventKind::Empty: {
      // An element past the depth bound, or past what a 32-bit index can number, is not stored. A
      // start tag is counted in overflow_ so its end tag can be matched; an empty-element tag has
      // no end tag.
      if (open_.size() >= kMaxDepth || nodes_.size() >= UINT32_MAX) {
        if (ev.kind == XmlEventKind::Start) ++overflow_;
        break;
      }
      if (budget_) {
        // The node, and its place among its parent's children.
        if (auto made = model::make_room(*budget_, nodes_); !made) return make_error(made.error());
        if (!open_.empty()) {
          if (auto made = model::make_room(*budget_, nodes_[open_.back()].kids); !made) return make_error(made.error());
        }
      }
      Node node;
      node.name = ev.name;
      if (auto v = ev.attr("m:val")) node.val = *v;
      // Nodes are stored in the order they start, so the root is index 0 and a parent always
      // precedes its children.
      const auto index = static_cast<std::uint32_t>(nodes_.size());
      if (!open_.empty()) nodes_[open_.back()].kids.push_back(index);
      nodes_.push_back(std::move(node));
      if (ev.kind == XmlEventKind::Start) open_.push_back(index);
      break;
    }
    case XmlEventKind::End:
      // Unstored elements are always the innermost open ones, so an end tag closes one of them
      // before any stored element.
      if (overflow_ > 0) {
        --overflow_;
      } else if (!open_.empty()) {
        open_.pop_back();
        return open_.empty();
      }
      break;
    case XmlEventKind::Text:
    case XmlEventKind::Ref: {
      if (open_.empty()) break;
      Node& top = nodes_[open_.back()];
      // Beyond the depth bound any text is kept; within it only the text of m:t.
      if (overflow_ == 0 && top.name != "m:t") break;
      // Text from past the depth bound lands on the innermost stored element, whatever its name.
      top.text += ev.kind == XmlEventKind::Text ? ev.text : decode::resolve_general_ref(ev.name);
      break;
    }
    default: break;
  }
  return false;
}

std::string MathReader::tex() const {
  std::string out;
  if (!nodes_.empty()) write(out, 0, 0);
  return out;
}

const MathReader::Node* MathReader::kid(std::uint32_t node, std::string_view name) const {
  for (std::uint32_t k : nodes_[node].kids)
    if (nodes_[k].name == name) return &nodes_[k];
  return nullptr;
}

// The TeX of the child `name` of `node`; empty when there is none.
std::string MathReader::part(std::uint32_t node, std::string_view name, std::size_t depth) const {
  // Only the first matching child is written; a missing child leaves the slot empty, so a fraction
  // without a denominator writes "\frac{a}{}".
  std::string out;
  for (std::uint32_t k : nodes_[node].kids) {
    if (nodes_[k].name == name) {
      write_kids(out, k, depth + 1);
      break;
    }
  }
  return out;
}

void MathReader::write_kids(std::string& out, std::uint32_t node, std::size_t depth) const {
  append_text(out, nodes_[node].text);
  for (std::uint32_t k : nodes_[node].kids) write(out, k, depth + 1);
}

void MathReader::write(std::string& out, std::uint32_t node, std::size_t depth) const {
  const Node& n = nodes_[node];
  const std::string_view name = n.name;
  // A property's value (m:chr, m:degHide, ...) is read by its owner, never written as content.
  auto prop = [&](std::string_view pr, std::string_view child) -> const Node* {
    for (std::uint32_t k : n.kids) {
      if (nodes_[k].name != pr) continue;
      for (std::uint32_t c : nodes_[k].kids)
        if (nodes_[c].name == child) return &nodes_[c];
    }
    return nullptr;
  };
  // A flag with no m:val has an empty val and so counts as on, e.g. <m:degHide/>.
  auto on = [](const Node* flag) { return flag && flag->val != "0" && flag->val != "off" && flag->val != "false"; };
  // Text kept from beyond the depth bound is written after the element's structure.
  if (is_property(name)) {
    append_text(out, n.text);
    return;
  }
  if (name == "m:f") {
    append(out, "\\frac{" + part(node, "m:num", depth) + "}{" + part(node, "m:den", depth) + "}");
  } else if (name == "m:sSub" || name == "m:sSup" || name == "m:sSubSup") {
    // The base goes through atom so a compound base keeps its scripts: base "x+y", sub "i", sup
    // "2" in m:sSubSup give "{x+y}_{i}^{2}".
    std::string s = atom(part(node, "m:e", depth));
    if (name != "m:sSup") s += "_{" + part(node, "m:sub", depth) + "}";
    if (name != "m:sSub") s += "^{" + part(node, "m:sup", depth) + "}";
    append(out, s);
  } else if (name == "m:sPre") {
    // Pre-scripts hang on an empty group before the base: sub "a", sup "b", base "x" give
    // "{}_{a}^{b}{x}".
    append(out, "{}_{" + part(node, "m:sub", depth) + "}^{" + part(node, "m:sup", depth) + "}{" +
                    part(node, "m:e", depth) + "}");
  } else if (name == "m:rad") {
    // A hidden or empty degree gives "\sqrt{x}"; degree "3" gives "\sqrt[3]{x}".
    std::string deg = on(prop("m:radPr", "m:degHide")) ? std::string() : part(node, "m:deg", depth);
    append(out, deg.empty() ? "\\sqrt{" : "\\sqrt[" + deg + "]{");
    out += part(node, "m:e", depth) + "}";
  } else if (name == "m:nary") {
    const Node* chr = prop("m:naryPr", "m:chr");
    // With no m:chr, or an empty one, the fallback ∫ gives "\int". op is empty only for a
    // character outside the table, so chr exists whenever chr->val is read.
    std::string_view op = symbol(first_code_point(chr ? std::string_view(chr->val) : "", U'∫'));
    std::string s(op);
    if (op.empty()) append_text(s, chr->val);
    // Hidden or empty limits are left out: sub "i=1" and sup "n" give "\sum_{i=1}^{n}"; the space
    // then separates operator and operand.
    std::string sub = on(prop("m:naryPr", "m:subHide")) ? std::string() : part(node, "m:sub", depth);
    std::string sup = on(prop("m:naryPr", "m:supHide")) ? std::string() : part(node, "m:sup", depth);
    if (!sub.empty()) s += "_{" + sub + "}";
    if (!sup.empty()) s += "^{" + sup + "}";
    append(out, s);
    std::string e = part(node, "m:e", depth);
    if (!e.empty()) out += ' ';
    append(out, e);
  } else if (name == "m:d") {
    // Defaults are "(", ")" and separator "|": two m:e children "a" and "b" give
    // "\left(a|b\right)". An empty begChr or endChr gives an invisible side.
    const Node* beg = prop("m:dPr", "m:begChr");
    const Node* end = prop("m:dPr", "m:endChr");
    const Node* sep = prop("m:dPr", "m:sepChr");
    std::string s = "\\left";
    s += delimiter(beg ? std::string_view(beg->val) : "(");
    bool first = true;
    for (std::uint32_t k : n.kids) {
      if (nodes_[k].name != "m:e") continue;
      if (!first) append_text(s, sep ? std::string_view(sep->val) : "|");
      first = false;
      write_kids(s, k, depth + 1);
    }
    append(s, "\\right");
    s += delimiter(end ? std::string_view(end->val) : ")");
    append(out, s);
  } else if (name == "m:m" || name == "m:eqArr") {
    const bool matrix = name == "m:m";
    std::string s = matrix ? "\\begin{matrix} " : "\\begin{aligned} ";
    bool first_row = true;
    for (std::uint32_t r : n.kids) {
      const Node& row = nodes_[r];
      if (matrix ? row.name != "m:mr" : row.name != "m:e") continue;
      if (!first_row) s += " \\\\ ";
      first_row = false;
      if (!matrix) {
        write_kids(s, r, depth + 1);
        continue;
      }
      bool first_cell = true;
      for (std::uint32_t c : row.kids) {
        if (nodes_[c].name != "m:e") continue;
        if (!first_cell) s += " & ";
        first_cell = false;
        write_kids(s, c, depth + 2);
      }
    }
    s += matrix ? " \\end{matrix}" : " \\end{aligned}";
    append(out, s);
  } else if (name == "m:func" || name == "m:limLow" || name == "m:limUpp") {
    const bool func = name == "m:func";
    // A listed name becomes its command ("sin" gives "\sin"), another all-letter function name
    // becomes "\operatorname{...}", anything else stays as written. A function adds its argument
    // ("\sin{x}"); a limit adds m:lim below or above ("\lim_{n\to\infty}").
    std::string base = part(node, func ? "m:fName" : "m:e", depth);
    bool word = !base.empty();
    for (char c : base) word = word && is_letter(c);
    std::string s;
    if (is_function_name(base)) {
      s = "\\" + base;
    } else if (func && word) {
      s = "\\operatorname{" + base + "}";
    } else {
      s = base;
    }
    if (func) {
      s += "{" + part(node, "m:e", depth) + "}";
    } else {
      s += (name == "m:limLow" ? "_{" : "^{") + part(node, "m:lim", depth) + "}";
    }
    append(out, s);
  } else if (name == "m:acc") {
    const Node* chr = prop("m:accPr", "m:chr");
    std::string_view cmd = "\\hat";
    // Combining marks and their spacing forms map to the same command; a missing m:chr falls back
    // to the combining circumflex, and it and any unlisted mark give "\hat".
    switch (first_code_point(chr ? std::string_view(chr->val) : "", U'\u0302')) {
      case U'\u0304': case U'\u0305': case U'¯': cmd = "\\bar"; break;
      case U'\u0307': case U'˙': cmd = "\\dot"; break;
      case U'\u0308': case U'¨': cmd = "\\ddot"; break;
      case U'\u0303': case U'~': case U'˜': cmd = "\\tilde"; break;
      case U'\u20D7': case U'→': cmd = "\\vec"; break;
      case U'\u030C': case U'ˇ': cmd = "\\check"; break;
      default: break;
    }
    append(out, std::string(cmd) + "{" + part(node, "m:e", depth) + "}");
  } else if (name == "m:bar") {
    const Node* pos = prop("m:barPr", "m:pos");
    // Only pos "top" gives an overline; any other value, or none, gives an underline.
    const std::string_view command = pos && pos->val == "top" ? "\\overline{" : "\\underline{";
    append(out, std::string(command) + part(node, "m:e", depth) + "}");
  } else {
    // Other elements, such as m:oMath or m:r, are transparent; the return skips the text append
    // below, which write_kids already did.
    write_kids(out, node, depth);
    return;
  }
  // For the structured elements above, a node's own text can only come from past the depth bound,
  // since within it only m:t collects text.
  append_text(out, n.text);
}

}  // namespace quarn::docx
