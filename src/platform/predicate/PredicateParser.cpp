// Parsing of the predicate format language into the compiled tree.

#include "platform/predicate/PredicateNode.h"

#include <QDateTime>

namespace pvl {

using Kind = Predicate::Kind;
using Op = Predicate::Operator;
using Mod = Predicate::Modifier;
using EType = PredicateExpression::Type;

namespace {

// Carries a syntax error from the lexer or any parse method straight up to fromFormat, which turns
// it into text. Unwinding this way spares the recursive descent from checking a result at each
// level.
struct ParseError
{
    QString message;
    // Index into the format text, counted from 0 in UTF-16 units. It marks the start of the
    // offending token or, for an ill-fitting comparison, its operator.
    qsizetype position;
};

// The deepest nesting of parentheses, NOT and lists that parses. Stored conditions and
// scripting input reach the parser, and each level costs a few stack frames of the
// recursive descent: deeper text is refused instead of exhausting the stack.
constexpr int kMaxNesting = 256;

// Keywords have no kind of their own: they arrive as Identifier and the parser tells them apart
// with isWord, since the same word may be a key after a dot or a leading #. AndAnd, OrOr and Bang
// are the symbol spellings of AND, OR and NOT.
enum class Tok
{
    End,
    Identifier,
    String,
    Integer,
    Real,
    Argument,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    AndAnd,
    OrOr,
    Bang,
    LParen,
    RParen,
    LBrace,
    RBrace,
    LBracket,
    RBracket,
    Comma,
    Dot
};

// Only the fields that belong to the type carry meaning: integer goes with Integer, real with Real
// and text with Identifier, String and Argument. A default token stands for the end of the text.
struct Token
{
    Tok type = Tok::End;
    qsizetype pos = 0;
    QString text; // Identifier (without #), String, Argument (the conversion: @ K d f)
    bool escaped = false; // Identifier written with a leading #: never a keyword
    qint64 integer = 0;
    double real = 0;
};

// The words of the language, compared without regard to case.
const char* const kReserved[] = {
    "AND",
    "OR",
    "NOT",
    "IN",
    "LIKE",
    "CONTAINS",
    "BEGINSWITH",
    "ENDSWITH",
    "MATCHES",
    "ANY",
    "SOME",
    "ALL",
    "NONE",
    "NIL",
    "NULL",
    "TRUE",
    "FALSE",
    "YES",
    "NO",
    "SELF",
    "TRUEPREDICATE",
    "FALSEPREDICATE",
    "CAST",
};

// True only for a bare identifier, so #in and the string "in" never match IN. The comparison
// ignores case: in, In and IN are the same word.
bool isWord(const Token& t, const char* word)
{
    return t.type == Tok::Identifier && !t.escaped && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Cuts the text into tokens one at a time, on demand, and never steps back behind a token it has
// returned. It holds the text by reference, so the string must outlive the lexer.
class Lexer
{
public:
    explicit Lexer(const QString& text) : m_text(text) { }

    Token next()
    {
        skipSpace();
        Token t;
        t.pos = m_pos;
        // Past the end the default token goes out with End and the position stays put, so further
        // calls keep returning End.
        if (m_pos >= m_text.size())
            return t;
        const QChar c = m_text.at(m_pos);
        const QChar d = peek(1);
        // Returns a copy of t after stepping over the symbol; t.pos was set before the step and so
        // still points at its first character.
        auto simple = [&](Tok type, int length) {
            t.type = type;
            m_pos += length;
            return t;
        };
        switch (c.unicode()) {
        case '(':
            return simple(Tok::LParen, 1);
        case ')':
            return simple(Tok::RParen, 1);
        case '{':
            return simple(Tok::LBrace, 1);
        case '}':
            return simple(Tok::RBrace, 1);
        case '[':
            return simple(Tok::LBracket, 1);
        case ']':
            return simple(Tok::RBracket, 1);
        case ',':
            return simple(Tok::Comma, 1);
        case '.':
            return simple(Tok::Dot, 1);
        // Two-character symbols are tried before the single one, otherwise "==" would come out as
        // two Equal tokens. The spellings "=<" and "=>" mean the same as "<=" and ">=", and "<>"
        // the same as "!=".
        case '=':
            if (d == u'=')
                return simple(Tok::Equal, 2);
            if (d == u'<')
                return simple(Tok::LessEqual, 2);
            if (d == u'>')
                return simple(Tok::GreaterEqual, 2);
            return simple(Tok::Equal, 1);
        case '!':
            if (d == u'=')
                return simple(Tok::NotEqual, 2);
            return simple(Tok::Bang, 1);
        case '<':
            if (d == u'=')
                return simple(Tok::LessEqual, 2);
            if (d == u'>')
                return simple(Tok::NotEqual, 2);
            return simple(Tok::Less, 1);
        case '>':
            if (d == u'=')
                return simple(Tok::GreaterEqual, 2);
            return simple(Tok::Greater, 1);
        // A lone & or | leaves the switch and ends in the unexpected character error below,
        // because neither can start a number or an identifier.
        case '&':
            if (d == u'&')
                return simple(Tok::AndAnd, 2);
            break;
        case '|':
            if (d == u'|')
                return simple(Tok::OrOr, 2);
            break;
        case '\'':
        case '"':
            return string(t, c);
        case '%':
            return argument(t);
        // The # must touch the key it escapes. The token's position stays on the #, while its text
        // starts behind it, so "#in" gives the text "in" with escaped set.
        case '#':
            ++m_pos;
            if (m_pos >= m_text.size() || !isIdentifierStart(m_text.at(m_pos)))
                throw ParseError{QStringLiteral("expected a key after '#'"), t.pos};
            identifier(t);
            t.escaped = true;
            return t;
        default:
            break;
        }
        // A sign belongs to the number only when a digit follows directly: "a > -5" yields the
        // integer -5, while "- 5" is refused as an unexpected character. The language has no
        // arithmetic, so a sign has no other reading.
        if (c.isDigit() || ((c == u'-' || c == u'+') && d.isDigit()))
            return number(t);
        if (isIdentifierStart(c))
            return identifier(t);
        throw ParseError{QStringLiteral("unexpected character '%1'").arg(c), t.pos};
    }

    // These two rules define a key both here and in isValidKeyPath, so that a key bound through %K
    // obeys the same rules as one written in the text. Letters are those of Unicode, not just
    // ASCII.
    static bool isIdentifierStart(QChar c) { return c.isLetter() || c == u'_' || c == u'$'; }
    static bool isIdentifierPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

private:
    // Gives a null character beyond the end, which matches none of the characters tested for, so
    // callers need no bounds check of their own.
    QChar peek(int ahead) const { return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar(); }
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    Token& identifier(Token& t)
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isIdentifierPart(m_text.at(m_pos)))
            ++m_pos;
        t.type = Tok::Identifier;
        t.text = m_text.mid(start, m_pos - start);
        return t;
    }

    // Reads an optional sign, then a hexadecimal integer, a decimal integer or a real. The token
    // becomes Real when a fraction or an exponent was read, or when a decimal integer does not fit
    // 64 bits.
    Token& number(Token& t)
    {
        const qsizetype start = m_pos;
        if (m_text.at(m_pos) == u'-' || m_text.at(m_pos) == u'+')
            ++m_pos;
        bool ok = false;
        if (m_text.at(m_pos) == u'0' && (peek(1) == u'x' || peek(1) == u'X')) {
            m_pos += 2;
            const qsizetype digits = m_pos;
            while (m_pos < m_text.size() && isxdigit(m_text.at(m_pos).toLatin1()))
                ++m_pos;
            // The sign stands before the 0x and is not among the digits, so it is applied
            // afterwards: "-0x10" converts 10 in base 16 to 16 and then becomes -16. A bare "0x"
            // and a value beyond 63 bits fail to convert and are reported as malformed; the
            // fallback to a real is for decimal numbers only.
            QString text = m_text.mid(digits, m_pos - digits);
            t.integer = text.toLongLong(&ok, 16);
            if (m_text.at(start) == u'-')
                t.integer = -t.integer;
            t.type = Tok::Integer;
        } else {
            bool real = false;
            while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                ++m_pos;
            // The dot is taken only when a digit follows. "1.5" is one real, while "1.x" gives the
            // integer 1 and leaves the dot for the next token.
            if (m_pos < m_text.size() && m_text.at(m_pos) == u'.' && peek(1).isDigit()) {
                real = true;
                ++m_pos;
                while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                    ++m_pos;
            }
            if (m_pos < m_text.size() && (m_text.at(m_pos) == u'e' || m_text.at(m_pos) == u'E')) {
                // Looks ahead with a separate index and moves m_pos only once a digit is certain.
                // "2e5" becomes the real 200000; in "2e" the e stays unread and the check at the
                // end of the method rejects it.
                qsizetype e = m_pos + 1;
                if (e < m_text.size() && (m_text.at(e) == u'-' || m_text.at(e) == u'+'))
                    ++e;
                if (e < m_text.size() && m_text.at(e).isDigit()) {
                    real = true;
                    m_pos = e;
                    while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                        ++m_pos;
                }
            }
            const QString text = m_text.mid(start, m_pos - start);
            if (!real) {
                // The text includes the sign, so -9223372036854775808 still fits as an integer,
                // while 9223372036854775808 sets ok to false and goes on to the conversion to a
                // real.
                t.integer = text.toLongLong(&ok);
                t.type = Tok::Integer;
            }
            if (real || !ok) { // a whole number too large for 64 bits is read as a real
                t.real = text.toDouble(&ok);
                t.type = Tok::Real;
            }
        }
        if (!ok)
            throw ParseError{QStringLiteral("malformed number"), start};
        // A number must not run into a letter, digit, _ or $: "12abc" is an error instead of the
        // number 12 followed by a key abc.
        if (m_pos < m_text.size() && isIdentifierPart(m_text.at(m_pos)))
            throw ParseError{QStringLiteral("malformed number"), start};
        return t;
    }

    // Reads up to the matching quote and resolves the escapes. The other kind of quote needs no
    // escape inside. An unterminated string is reported where it opens, since the end of the text
    // would say little about the cause.
    Token& string(Token& t, QChar quote)
    {
        ++m_pos;
        QString out;
        while (true) {
            if (m_pos >= m_text.size())
                throw ParseError{QStringLiteral("unterminated string"), t.pos};
            const QChar c = m_text.at(m_pos++);
            if (c == quote)
                break;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                throw ParseError{QStringLiteral("unterminated string"), t.pos};
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case '0':
                out += QChar(0);
                break;
            case '\\':
                out += u'\\';
                break;
            case '"':
                out += u'"';
                break;
            case '\'':
                out += u'\'';
                break;
            case 'u': {
                bool ok = false;
                // Each escape yields one UTF-16 unit, so a character above U+FFFF takes two of
                // them, a surrogate pair. The length check is needed because mid returns fewer
                // than four characters near the end of the text, and those could still convert.
                const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
                if (!ok || m_pos + 4 > m_text.size())
                    throw ParseError{QStringLiteral("malformed \\u escape"), m_pos - 2};
                out += QChar(char16_t(code));
                m_pos += 4;
                break;
            }
            default: // kept as written: LIKE and MATCHES patterns read the backslash
                out += u'\\';
                out += e;
            }
        }
        t.type = Tok::String;
        t.text = out;
        return t;
    }

    // Maps the printf-like spellings onto four conversions: @ for any value, K for a key path, d
    // for integers and f for reals. Length and signedness prefixes make no difference, because the
    // argument's own variant type says what it holds; %llu and %i both become d.
    Token& argument(Token& t)
    {
        ++m_pos;
        static const struct
        {
            const char* text;
            char conversion;
        } kSpecifiers[] = {
            {"@", '@'},  {"K", 'K'}, {"lld", 'd'}, {"lli", 'd'}, {"llu", 'd'}, {"ld", 'd'}, {"li", 'd'},
            {"lu", 'd'}, {"d", 'd'}, {"i", 'd'},   {"u", 'd'},   {"lf", 'f'},  {"f", 'f'},  {"g", 'f'},
        };
        for (const auto& s : kSpecifiers) {
            const QLatin1String specifier(s.text);
            if (QStringView(m_text).mid(m_pos).startsWith(specifier)) {
                m_pos += specifier.size();
                t.type = Tok::Argument;
                t.text = QString(QChar(s.conversion));
                return t;
            }
        }
        throw ParseError{QStringLiteral("unsupported argument specifier"), t.pos};
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

// Recursive descent over one token of lookahead. Each parse method that reads a part starts with
// m_tok on its first token and returns with m_tok on the first token after it; a new method must
// keep to this or its callers misread what follows. From loosest to tightest the order is OR, AND,
// NOT, comparison.
class PredicateParser
{
public:
    // Both arguments are held by reference and must outlive the parser. Reading the first token
    // here can already throw a ParseError, so the construction belongs inside the try block as
    // well.
    PredicateParser(const QString& format, const QVariantList& args) : m_lexer(format), m_args(args) { advance(); }

    std::shared_ptr<const PredicateNode> parse()
    {
        auto root = parseOr();
        // parseOr stops at the first token it cannot use. For "a == 1 b == 2" that is b, and
        // without this check the second comparison would be dropped silently.
        if (m_tok.type != Tok::End)
            fail(QStringLiteral("unexpected %1 after the end of the predicate").arg(describe(m_tok)));
        return root;
    }

    // Conversions between a tree and the Predicate holding it. root returns a reference into p,
    // valid only while p exists.
    static Predicate wrap(std::shared_ptr<const PredicateNode> root) { return Predicate(std::move(root)); }
    static const std::shared_ptr<const PredicateNode>& root(const Predicate& p) { return p.m_root; }

private:
    // Reports the error at the current token, so call it before advancing past the culprit. Being
    // noreturn, it also lets the switches below end in a fail without a value to return.
    [[noreturn]] void fail(const QString& message) const { throw ParseError{message, m_tok.pos}; }

    void advance() { m_tok = m_lexer.next(); }

    // One level of nesting, held for as long as the nested part is being parsed.
    class Nesting
    {
    public:
        explicit Nesting(PredicateParser& parser) : m_parser(parser)
        {
            // Level 256 still parses and level 257 is refused. When this throws, the destructor
            // does not run and the count stays raised, which does no harm because the error ends
            // the whole parse.
            if (++m_parser.m_depth > kMaxNesting)
                m_parser.fail(QStringLiteral("nested too deeply (more than %1 levels)").arg(kMaxNesting));
        }
        ~Nesting() { --m_parser.m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        PredicateParser& m_parser;
    };

    static QString describe(const Token& t)
    {
        switch (t.type) {
        case Tok::End:
            return QStringLiteral("end of text");
        case Tok::Identifier:
            return QStringLiteral("'%1'").arg(t.text);
        case Tok::String:
            return QStringLiteral("string");
        case Tok::Integer:
        case Tok::Real:
            return QStringLiteral("number");
        case Tok::Argument:
            return QStringLiteral("argument %%1").arg(t.text);
        default:
            return QStringLiteral("symbol");
        }
    }

    // Collects the alternatives in one flat list: "a == 1 OR b == 2 AND c == 3" gives two parts,
    // the second being the AND, since parseAnd takes everything that binds tighter.
    std::shared_ptr<const PredicateNode> parseOr()
    {
        std::vector<std::shared_ptr<const PredicateNode>> parts{parseAnd()};
        while (m_tok.type == Tok::OrOr || isWord(m_tok, "OR")) {
            advance();
            parts.push_back(parseAnd());
        }
        return predicate_detail::makeCompound(Kind::Or, std::move(parts));
    }

    std::shared_ptr<const PredicateNode> parseAnd()
    {
        std::vector<std::shared_ptr<const PredicateNode>> parts{parseNot()};
        while (m_tok.type == Tok::AndAnd || isWord(m_tok, "AND")) {
            advance();
            parts.push_back(parseNot());
        }
        return predicate_detail::makeCompound(Kind::And, std::move(parts));
    }

    // Recurses into itself, not into parseOr, so NOT covers only the next comparison or
    // parenthesis: "NOT a == 1 AND b == 2" reads as (NOT a == 1) AND b == 2. Each repeated NOT
    // takes a nesting level.
    std::shared_ptr<const PredicateNode> parseNot()
    {
        if (m_tok.type == Tok::Bang || isWord(m_tok, "NOT")) {
            const Nesting level(*this);
            advance();
            return predicate_detail::makeCompound(Kind::Not, {parseNot()});
        }
        return parsePrimary();
    }

    // A parenthesis here always opens a nested predicate, never an operand. The group starts again
    // at parseOr, the loosest level, and adds no node of its own.
    std::shared_ptr<const PredicateNode> parsePrimary()
    {
        if (m_tok.type == Tok::LParen) {
            const Nesting level(*this);
            advance();
            auto inner = parseOr();
            if (m_tok.type != Tok::RParen)
                fail(QStringLiteral("expected ')' but found %1").arg(describe(m_tok)));
            advance();
            return inner;
        }
        if (isWord(m_tok, "TRUEPREDICATE")) {
            advance();
            return predicate_detail::makeConstantNode(true);
        }
        if (isWord(m_tok, "FALSEPREDICATE")) {
            advance();
            return predicate_detail::makeConstantNode(false);
        }
        return parseComparison();
    }

    // Reads an optional ANY, SOME, ALL or NONE, then the left side, the operator, its options and
    // the right side. Without a leading word the modifier stays Direct.
    std::shared_ptr<const PredicateNode> parseComparison()
    {
        auto node = std::make_unique<ComparisonNode>();
        if (isWord(m_tok, "ANY") || isWord(m_tok, "SOME")) {
            node->modifier = Mod::Any;
            advance();
        } else if (isWord(m_tok, "ALL")) {
            node->modifier = Mod::All;
            advance();
        } else if (isWord(m_tok, "NONE")) {
            node->modifier = Mod::None;
            advance();
        }
        node->left = parseExpression();
        // Kept because the parser has moved past the operator by the time prepareComparison can
        // judge both sides; a mismatch is then reported at the operator.
        const qsizetype opPos = m_tok.pos;
        node->op = parseOperator();
        node->options = parseOptions();
        node->right = parseExpression();
        const QString problem = predicate_detail::prepareComparison(*node);
        if (!problem.isEmpty())
            throw ParseError{problem, opPos};
        auto result = std::make_shared<PredicateNode>();
        result->kind = Kind::Comparison;
        result->comparison = std::move(node);
        return result;
    }

    Op parseOperator()
    {
        static const struct
        {
            const char* word;
            Op op;
        } kWords[] = {
            {"IN", Op::In},
            {"LIKE", Op::Like},
            {"CONTAINS", Op::Contains},
            {"BEGINSWITH", Op::BeginsWith},
            {"ENDSWITH", Op::EndsWith},
            {"MATCHES", Op::Matches},
        };
        Op op;
        switch (m_tok.type) {
        case Tok::Equal:
            op = Op::EqualTo;
            break;
        case Tok::NotEqual:
            op = Op::NotEqualTo;
            break;
        case Tok::Less:
            op = Op::LessThan;
            break;
        case Tok::LessEqual:
            op = Op::LessThanOrEqualTo;
            break;
        case Tok::Greater:
            op = Op::GreaterThan;
            break;
        case Tok::GreaterEqual:
            op = Op::GreaterThanOrEqualTo;
            break;
        // The word operators advance and return by themselves, so only the symbols reach the
        // shared advance at the end.
        default: {
            for (const auto& w : kWords) {
                if (isWord(m_tok, w.word)) {
                    advance();
                    return w.op;
                }
            }
            fail(QStringLiteral("expected a comparison operator but found %1").arg(describe(m_tok)));
        }
        }
        advance();
        return op;
    }

    // Reads the bracket after an operator, as in CONTAINS[cd], into a mask of options; without a
    // bracket the mask is 0. The letters must form one word in either case: [cd] and [DC] give the
    // same mask, while [c d] fails at the missing bracket and [] for want of letters. Repeated
    // letters change nothing.
    int parseOptions()
    {
        if (m_tok.type != Tok::LBracket)
            return 0;
        advance();
        int options = 0;
        if (m_tok.type != Tok::Identifier || m_tok.escaped)
            fail(QStringLiteral("expected options c, d or n inside [ ]"));
        for (const QChar c : m_tok.text) {
            switch (c.toLower().unicode()) {
            case 'c':
                options |= Predicate::CaseInsensitive;
                break;
            case 'd':
                options |= Predicate::DiacriticInsensitive;
                break;
            case 'n':
                break; // texts are compared as they are; nothing to normalise
            default:
                fail(QStringLiteral("unknown comparison option '%1'").arg(c));
            }
        }
        advance();
        if (m_tok.type != Tok::RBracket)
            fail(QStringLiteral("expected ']' after the comparison options"));
        advance();
        return options;
    }

    // Every constant passes through here, whether written in the text or bound as an argument, so
    // that the number 5 and a bound int 5 end up with the same normalised type.
    static ExprNode constant(const QVariant& value)
    {
        ExprNode e;
        e.type = EType::Constant;
        e.value = predicate_detail::normalizeConstant(value);
        return e;
    }

    // Arguments are used strictly in the order of their specifiers in the format. %K counts as
    // well: in "%K == %@" the key is argument 1 and the value argument 2.
    const QVariant& nextArgument(const QString& conversion)
    {
        if (m_argIndex >= m_args.size())
            fail(QStringLiteral("missing argument for %%1 (the format needs more than %2)")
                     .arg(conversion)
                     .arg(m_args.size()));
        return m_args.at(m_argIndex++);
    }

    ExprNode parseArgument()
    {
        const QString conversion = m_tok.text;
        // Numbered from 1 for the messages and taken before nextArgument moves the index on.
        const int index = int(m_argIndex) + 1;
        const QVariant arg = nextArgument(conversion);
        const int t = arg.typeId();
        const bool numeric = t == QMetaType::Bool || t == QMetaType::Int || t == QMetaType::UInt ||
            t == QMetaType::LongLong || t == QMetaType::ULongLong || t == QMetaType::Long || t == QMetaType::ULong ||
            t == QMetaType::Short || t == QMetaType::UShort || t == QMetaType::Double || t == QMetaType::Float ||
            t == QMetaType::Char || t == QMetaType::SChar || t == QMetaType::UChar;
        ExprNode e;
        if (conversion == u'@') {
            e = constant(arg);
        } else if (conversion == u'K') {
            // An argument that is not a string becomes an empty text. Splitting that gives a
            // single empty key, which isValidKeyPath refuses, so one check covers both a wrong
            // type and a bad path such as "a..b".
            const QString key = arg.typeId() == QMetaType::QString ? arg.toString() : QString();
            const QStringList parts = key.split(u'.');
            if (!predicate_detail::isValidKeyPath(parts))
                fail(QStringLiteral("argument %1 for %K is not a key path").arg(index));
            e.type = EType::KeyPath;
            e.isConstant = false;
            e.path = parts;
        } else if (!numeric) {
            fail(QStringLiteral("argument %1 for %%2 is not a number").arg(index).arg(conversion));
        } else if (conversion == u'd') {
            e = constant(QVariant(qlonglong(arg.toLongLong())));
        } else {
            e = constant(QVariant(arg.toDouble()));
        }
        // Comes last so that the failures above still point at the specifier.
        advance();
        return e;
    }

    // Checks only the kind of token, not the keyword table: behind a dot no keyword can occur, so
    // "item.in" is a valid path without a #.
    QString keyComponent(const char* what)
    {
        if (m_tok.type != Tok::Identifier)
            fail(QStringLiteral("expected %1 but found %2").arg(QLatin1String(what), describe(m_tok)));
        QString name = m_tok.text;
        advance();
        return name;
    }

    ExprNode parseExpression()
    {
        switch (m_tok.type) {
        case Tok::String: {
            ExprNode e = constant(m_tok.text);
            advance();
            return e;
        }
        case Tok::Integer: {
            ExprNode e = constant(QVariant(qlonglong(m_tok.integer)));
            advance();
            return e;
        }
        case Tok::Real: {
            ExprNode e = constant(QVariant(m_tok.real));
            advance();
            return e;
        }
        case Tok::Argument:
            return parseArgument();
        case Tok::LBrace:
            return parseAggregate();
        case Tok::Identifier:
            break;
        default:
            fail(QStringLiteral("expected a key path or a value but found %1").arg(describe(m_tok)));
        }
        // A leading # skips all the keywords: #self is a key named self, whereas SELF is the
        // evaluated object.
        if (!m_tok.escaped) {
            if (isWord(m_tok, "NIL") || isWord(m_tok, "NULL")) {
                advance();
                return constant(QVariant());
            }
            if (isWord(m_tok, "TRUE") || isWord(m_tok, "YES")) {
                advance();
                return constant(QVariant(true));
            }
            if (isWord(m_tok, "FALSE") || isWord(m_tok, "NO")) {
                advance();
                return constant(QVariant(false));
            }
            if (isWord(m_tok, "CAST"))
                return parseCast();
            if (isWord(m_tok, "SELF")) {
                advance();
                ExprNode e;
                e.type = EType::Self;
                e.isConstant = false;
                // A bare SELF is the object itself. With a dot after it, the node turns into an
                // ordinary key path that does not contain SELF: "SELF.name" has the path [name].
                if (m_tok.type != Tok::Dot)
                    return e;
                // SELF.key is the same as key
                e.type = EType::KeyPath;
                advance();
                e.path.append(keyComponent("a key after 'SELF.'"));
                return parseKeyPathRest(e);
            }
            // Catches the keywords that cannot start an operand, such as the AND in "a == AND b".
            // Otherwise a misplaced operator would quietly become a key path.
            if (predicate_detail::isReservedWord(m_tok.text))
                fail(QStringLiteral("unexpected keyword %1 (write #%2 for a key of that name)")
                         .arg(describe(m_tok), m_tok.text));
        }
        ExprNode e;
        e.type = EType::KeyPath;
        e.isConstant = false;
        e.path.append(m_tok.text);
        advance();
        return parseKeyPathRest(e);
    }

    ExprNode& parseKeyPathRest(ExprNode& e)
    {
        while (m_tok.type == Tok::Dot) {
            advance();
            e.path.append(keyComponent("a key after '.'"));
        }
        return e;
    }

    // Reads a list in braces, whose items may be any operand, including key paths and further
    // lists. {} is an empty list, but a comma must be followed by an item, so {1,} is an error.
    ExprNode parseAggregate()
    {
        const Nesting level(*this);
        advance(); // {
        ExprNode e;
        e.type = EType::Aggregate;
        if (m_tok.type != Tok::RBrace) {
            while (true) {
                e.items.push_back(parseExpression());
                if (m_tok.type == Tok::Comma) {
                    advance();
                    continue;
                }
                if (m_tok.type != Tok::RBrace)
                    fail(QStringLiteral("expected ',' or '}' but found %1").arg(describe(m_tok)));
                break;
            }
        }
        advance(); // }
        QVariantList values;
        // One item that is not constant makes the whole list so. {1, {2, 3}} gets the value [1,
        // [2, 3]], while for {1, name} the collected values are discarded and only the items
        // describe the list.
        for (const ExprNode& item : e.items) {
            e.isConstant = e.isConstant && item.isConstant;
            values.append(item.value);
        }
        if (e.isConstant)
            e.value = values;
        return e;
    }

    // CAST("2024-05-01T10:00:00.000Z", "date"): a point in time, as predicateFormat writes
    // bound dates.
    ExprNode parseCast()
    {
        advance();
        if (m_tok.type != Tok::LParen)
            fail(QStringLiteral("expected '(' after CAST"));
        advance();
        if (m_tok.type != Tok::String)
            fail(QStringLiteral("expected a date text in CAST"));
        // Converted while the string is still the current token, so that a malformed date is
        // reported at its own text. The type name after the comma is compared exactly, in lower
        // case.
        const QDateTime date = QDateTime::fromString(m_tok.text, Qt::ISODateWithMs);
        if (!date.isValid())
            fail(QStringLiteral("malformed date in CAST"));
        advance();
        if (m_tok.type != Tok::Comma)
            fail(QStringLiteral("expected ',' in CAST"));
        advance();
        if (m_tok.type != Tok::String || m_tok.text != QLatin1String("date"))
            fail(QStringLiteral("CAST supports only the type \"date\""));
        advance();
        if (m_tok.type != Tok::RParen)
            fail(QStringLiteral("expected ')' after CAST"));
        advance();
        return constant(date);
    }

    Lexer m_lexer;
    const QVariantList& m_args;
    qsizetype m_argIndex = 0;
    // Levels open at this moment, raised and lowered by Nesting. Parentheses, NOT and lists share
    // the one count, so "NOT (a IN {1})" reaches 3.
    int m_depth = 0;
    Token m_tok;
};

namespace predicate_detail {

// A word the parser treats as a keyword must also stand in the table behind this check. If it were
// missing there, using it bare as an operand would give a key path instead of an error.
bool isReservedWord(QStringView word)
{
    for (const char* r : kReserved)
        if (word.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An empty list is refused, as is any empty key. Reserved words pass, because a path bound through
// %K never goes through the keyword checks: the argument "SELF" names a key, not the object.
bool isValidKeyPath(const QStringList& path)
{
    for (const QString& key : path) {
        if (key.isEmpty() || !Lexer::isIdentifierStart(key.front()))
            return false;
        for (const QChar c : key)
            if (!Lexer::isIdentifierPart(c))
                return false;
    }
    return !path.isEmpty();
}

} // namespace predicate_detail

// Parses the format with its arguments into a predicate. A syntax error does not leave as an
// exception: the caller gets a default-constructed Predicate, and the message goes to error or,
// when that is null, to the log.
Predicate Predicate::fromFormat(const QString& format, const QVariantList& args, QString* error)
{
    try {
        PredicateParser parser(format, args);
        auto root = parser.parse();
        // Cleared on success, so that a string reused over several calls does not keep an earlier
        // message and a caller may test it for being empty.
        if (error)
            error->clear();
        return Predicate(std::move(root));
    } catch (const ParseError& e) {
        const QString message =
            QStringLiteral("%1 at position %2 of \"%3\"").arg(e.message).arg(e.position).arg(format);
        if (error)
            *error = message;
        else // a caller that does not look at the error still leaves a trace of it
            qWarning("predicate: %s", qUtf8Printable(message));
        return Predicate();
    }
}

} // namespace pvl
