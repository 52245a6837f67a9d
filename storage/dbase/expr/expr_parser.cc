// ExprParser: operators and precedence (see expr_parser.h). Names,
// literals and calls are in expr_parser_terms.cc.
#include "storage/dbase/expr/expr_parser.h"

#include <algorithm>

#include "storage/base/codes.h"

namespace kx::storage {
namespace {

// Counts one level of parser recursion for as long as it lives.
class NestingGuard {
 public:
  // The counter is raised on construction and lowered on destruction, so it drops again on every
  // return, early error returns included.
  explicit NestingGuard(int* nesting) : nesting_(nesting) { ++*nesting_; }
  ~NestingGuard() { --*nesting_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int* nesting_;
};

// "$" counts as a comparison, so it shares the comparison level and cannot be chained with the
// others.
bool IsComparison(TokenKind kind) {
  switch (kind) {
    case TokenKind::kEq: case TokenKind::kEqEq: case TokenKind::kNe: case TokenKind::kLt:
    case TokenKind::kGt: case TokenKind::kLe: case TokenKind::kGe: case TokenKind::kDollar:
      return true;
    default:
      return false;
  }
}

}  // namespace

ExprParser::ExprParser(std::string_view text, const std::vector<ExprField>& fields,
                       const ExprLimits& limits, ExprProgram* program)
    : lexer_(text), fields_(fields), limits_(limits), program_(program) {}

// Primes the first token. Empty text is refused without a column, since there is no token to point
// at.
Status ExprParser::Parse() {
  Advance();
  if (token_.kind == TokenKind::kEnd) return Status::Error(DBIERR_INVALIDPARAM, "expression: empty");
  const int root = ParseOr();
  if (root < 0) return error_;
  // Leftover input is an error. A stray ")" gets its own message, so "A)" reports an unbalanced
  // parenthesis.
  if (token_.kind != TokenKind::kEnd) {
    Expected(token_.kind == TokenKind::kRParen ? "unbalanced ')'"
                                               : "unexpected text after the expression");
    return error_;
  }
  program_->root = root;
  return Status::OK();
}

// Only the first failure is kept. Later calls made while -1 propagates upward do not overwrite it.
// Returning -1 lets callers write "return Fail(...)".
int ExprParser::Fail(const std::string& message, int column, bool unsupported) {
  if (error_.ok()) {
    error_ = Status::Error(unsupported ? DBIERR_NOTSUPPORTED : DBIERR_INVALIDPARAM,
                           "expression: " + message + " at column " + std::to_string(column));
  }
  return -1;
}

// When the current token is a lexer error, its own text is reported instead of the caller's
// message.
int ExprParser::Expected(const std::string& message) {
  // A token the lexer could not form explains itself better.
  if (token_.kind == TokenKind::kError) return Fail(token_.text, token_.column);
  return Fail(message, token_.column);
}

// A node's depth is one more than that of its deepest argument. When it builds bytes, it reserves
// its length at the current end of the shared work area: two 10-byte nodes get slots 0 and 10, and
// work_bytes becomes 20.
int ExprParser::Add(ExprNode node, bool builds_bytes) {
  for (int i = 0; i < node.arg_count; ++i) {
    node.depth = std::max(node.depth, program_->nodes[node.args[i]].depth + 1);
  }
  if (node.depth > limits_.max_depth) {
    return Fail("nested deeper than " + std::to_string(limits_.max_depth), node.column);
  }
  if (node.type == 'C' && node.length > limits_.max_value_length) {
    return Fail("character value longer than " + std::to_string(limits_.max_value_length),
                node.column);
  }
  if (builds_bytes) {
    if (program_->work_bytes + node.length > limits_.max_work_bytes) {
      return Fail("expression needs more than " + std::to_string(limits_.max_work_bytes) +
                      " bytes of working space", node.column);
    }
    node.slot = program_->work_bytes;
    program_->work_bytes += node.length;
  }
  program_->nodes.push_back(node);
  return static_cast<int>(program_->nodes.size()) - 1;
}

// Every parenthesized group re-enters here, so this guard bounds the recursion that parentheses
// cause. ParseNot and ParseUnary guard their own self-recursion.
int ExprParser::ParseOr() {
  NestingGuard guard(&nesting_);
  if (nesting_ > limits_.max_depth) {
    return Fail("nested deeper than " + std::to_string(limits_.max_depth), token_.column);
  }
  int left = ParseAnd();
  // Testing left >= 0 stops the loop after a failure, so no further tokens are consumed once
  // error_ is set.
  while (left >= 0 && token_.kind == TokenKind::kOr) {
    const int column = token_.column;
    Advance();
    const int right = ParseAnd();
    if (right < 0) return -1;
    left = MakeBinary(TokenKind::kOr, left, right, column);
  }
  return left;
}

int ExprParser::ParseAnd() {
  int left = ParseNot();
  while (left >= 0 && token_.kind == TokenKind::kAnd) {
    const int column = token_.column;
    Advance();
    const int right = ParseNot();
    if (right < 0) return -1;
    left = MakeBinary(TokenKind::kAnd, left, right, column);
  }
  return left;
}

int ExprParser::ParseNot() {
  if (token_.kind != TokenKind::kNot) return ParseComparison();
  NestingGuard guard(&nesting_);
  const int column = token_.column;
  if (nesting_ > limits_.max_depth) {
    return Fail("nested deeper than " + std::to_string(limits_.max_depth), column);
  }
  Advance();
  // Recurses so that ".NOT. .NOT. X" nests. Each level is counted by the guard.
  const int operand = ParseNot();
  if (operand < 0) return -1;
  // The operand is checked here so that the error points at the .NOT. column.
  if (program_->nodes[operand].type != 'L') {
    return Fail(std::string(".NOT. needs a logical value, not ") +
                    ExprTypeName(program_->nodes[operand].type), column);
  }
  ExprNode node;
  node.op = ExprOp::kNot;
  node.type = 'L';
  node.args[0] = operand;
  node.arg_count = 1;
  node.column = column;
  return Add(node, false);
}

int ExprParser::ParseComparison() {
  const int left = ParseAdditive();
  if (left < 0 || !IsComparison(token_.kind)) return left;
  const TokenKind op = token_.kind;
  const int column = token_.column;
  Advance();
  const int right = ParseAdditive();
  if (right < 0) return -1;
  if (IsComparison(token_.kind)) return Fail("comparisons cannot be chained", token_.column);
  return MakeComparison(op, left, right, column);
}

int ExprParser::ParseAdditive() {
  int left = ParseMultiplicative();
  while (left >= 0 && (token_.kind == TokenKind::kPlus || token_.kind == TokenKind::kMinus)) {
    const TokenKind op = token_.kind;
    const int column = token_.column;
    Advance();
    const int right = ParseMultiplicative();
    if (right < 0) return -1;
    left = MakeBinary(op, left, right, column);
  }
  return left;
}

int ExprParser::ParseMultiplicative() {
  int left = ParsePower();
  while (left >= 0 && (token_.kind == TokenKind::kStar || token_.kind == TokenKind::kSlash ||
                       token_.kind == TokenKind::kPercent)) {
    const TokenKind op = token_.kind;
    const int column = token_.column;
    Advance();
    const int right = ParsePower();
    if (right < 0) return -1;
    left = MakeBinary(op, left, right, column);
  }
  return left;
}

int ExprParser::ParsePower() {
  int left = ParseUnary();
  // The loop is left-associative, so 2^3^2 parses as (2^3)^2.
  while (left >= 0 && token_.kind == TokenKind::kPower) {
    const int column = token_.column;
    Advance();
    const int right = ParseUnary();
    if (right < 0) return -1;
    left = MakeBinary(TokenKind::kPower, left, right, column);
  }
  return left;
}

int ExprParser::ParseUnary() {
  if (token_.kind != TokenKind::kMinus && token_.kind != TokenKind::kPlus) return ParsePrimary();
  NestingGuard guard(&nesting_);
  const bool negate = token_.kind == TokenKind::kMinus;
  const int column = token_.column;
  if (nesting_ > limits_.max_depth) {
    return Fail("nested deeper than " + std::to_string(limits_.max_depth), column);
  }
  Advance();
  const int operand = ParseUnary();
  if (operand < 0) return -1;
  // This is a reference into nodes. It is read and written only before Add appends a node.
  ExprNode& value = program_->nodes[operand];
  if (value.type != 'N') {
    return Fail(std::string("unary ") + (negate ? "-" : "+") + " needs a number, not " +
                    ExprTypeName(value.type), column);
  }
  // Unary plus adds no node and returns its operand unchanged.
  if (!negate) return operand;
  // Folding rewrites the constant node in place, so "-5" adds no node or depth, and "--5" folds
  // twice back to 5.
  if (value.op == ExprOp::kConstant) {  // fold, so that SUBSTR(X, -1) reads a literal
    value.number = -value.number;
    return operand;
  }
  ExprNode node;
  node.op = ExprOp::kNegate;
  node.type = 'N';
  node.args[0] = operand;
  node.arg_count = 1;
  node.column = column;
  return Add(node, false);
}

int ExprParser::ParsePrimary() {
  // A copy is taken because Advance overwrites token_ before ParseName or ParseLiteral read the
  // name or literal.
  const Token token = token_;
  switch (token.kind) {
    case TokenKind::kLParen: {
      Advance();
      const int inner = ParseOr();
      if (inner < 0) return -1;
      // Expected is used so that a lexer error at this point is reported in place of "missing
      // ')'".
      if (token_.kind != TokenKind::kRParen) return Expected("missing ')'");
      Advance();
      return inner;
    }
    case TokenKind::kName:
      Advance();
      return ParseName(token);
    case TokenKind::kNumber: case TokenKind::kString: case TokenKind::kDate:
    case TokenKind::kTrue: case TokenKind::kFalse:
      Advance();
      return ParseLiteral(token);
    case TokenKind::kError:
      return Fail(token.text, token.column);
    case TokenKind::kEnd:
      return Fail("expression ends too early", token.column);
    case TokenKind::kRParen:
      return Fail("unbalanced ')'", token.column);
    default:
      return Fail("operand expected", token.column);
  }
}

}  // namespace kx::storage
