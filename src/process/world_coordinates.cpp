// Moving the header's world coordinates with the samples; see world_coordinates.h.
//
// In FITS pixel coordinates (p = image point + 1) the step reads
// p_before = A p_after + c with c = offset + 1 - A (1, 1).  A description
// x = M (u + f(u)), u = p - CRPIX, stays true for the result with
// CRPIX' = A^-1 (CRPIX - c), M' = M A and f'(u) = A^-1 f(A u); the inverse
// polynomials of SIP follow the same rule.
#include "process/world_coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quillet {
namespace {

// SIP allows polynomials up to order 9.
constexpr int kMaxOrder = 9;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
using Polynomial = std::vector<std::vector<double>>;  // [p][q]: coefficient of u^p v^q

Polynomial ZeroPolynomial() { return Polynomial(kMaxOrder + 1, std::vector<double>(kMaxOrder + 1, 0.0)); }

// The keyword with blanks to 8 columns, as FindFITSCard compares it.
std::string Padded(const std::string& keyword) { return (keyword + "        ").substr(0, 8); }

bool HasKeyword(FITSHeader header, const std::string& keyword) {
  int32_t index = 0;
  return FindFITSCard(header, Padded(keyword).c_str(), &index);
}

bool ReadReal(FITSHeader header, const std::string& keyword, double* value) {
  int32_t index = 0;
  if (!FindFITSCard(header, Padded(keyword).c_str(), &index)) return false;
  *value = GetCardReal(GetFITSCard(header, index));
  return true;
}

double RealOr(FITSHeader header, const std::string& keyword, double otherwise) {
  double value = otherwise;
  ReadReal(header, keyword, &value);
  return value;
}

bool WriteReal(FITSHeader* header, const std::string& keyword, double value) {
  const int32_t index = PrepareFITSKeywordCard(header, keyword.c_str());
  return index >= 0 && PutRealCard(header, index, keyword.c_str(), value);
}

std::string Key(const char* root, int i, int j, const std::string& suffix) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%d_%d", root, i, j);
  return text + suffix;
}

std::string Key(const char* root, int axis, const std::string& suffix) { return root + std::to_string(axis) + suffix; }

// A SIP coefficient's keyword: "A_2_0".
std::string SipKey(const char* name, int p, int q) { return std::string(name) + "_" + std::to_string(p) + "_" + std::to_string(q); }

// m · a for 2 x 2 matrices.
void MultiplyMatrix(const double m[2][2], const double a[2][2], double out[2][2]) {
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) out[i][j] = m[i][0] * a[0][j] + m[i][1] * a[1][j];
}

bool Invert(const double a[2][2], double inverse[2][2]) {
  const double determinant = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  if (!(std::isfinite(determinant) && determinant != 0.0)) return false;
  inverse[0][0] = a[1][1] / determinant;
  inverse[0][1] = -a[0][1] / determinant;
  inverse[1][0] = -a[1][0] / determinant;
  inverse[1][1] = a[0][0] / determinant;
  return true;
}

Polynomial Multiply(const Polynomial& x, const Polynomial& y) {
  Polynomial product = ZeroPolynomial();
  for (int p = 0; p <= kMaxOrder; ++p)
    for (int q = 0; p + q <= kMaxOrder; ++q)
      if (x[p][q] != 0.0)
        for (int r = 0; p + r <= kMaxOrder; ++r)
          for (int s = 0; p + q + r + s <= kMaxOrder; ++s) product[p + r][q + s] += x[p][q] * y[r][s];
  return product;
}

// g(u, v) = f(a00 u + a01 v, a10 u + a11 v).
Polynomial Substitute(const Polynomial& f, const double a[2][2]) {
  Polynomial linear[2] = {ZeroPolynomial(), ZeroPolynomial()};
  for (int axis = 0; axis < 2; ++axis) {
    linear[axis][1][0] = a[axis][0];
    linear[axis][0][1] = a[axis][1];
  }
  // powers[axis][n] = linear[axis]^n
  std::vector<Polynomial> powers[2];
  for (int axis = 0; axis < 2; ++axis) {
    Polynomial one = ZeroPolynomial();
    one[0][0] = 1.0;
    powers[axis].push_back(one);
    for (int n = 1; n <= kMaxOrder; ++n) powers[axis].push_back(Multiply(powers[axis].back(), linear[axis]));
  }
  Polynomial g = ZeroPolynomial();
  for (int p = 0; p <= kMaxOrder; ++p)
    for (int q = 0; p + q <= kMaxOrder; ++q) {
      if (f[p][q] == 0.0) continue;
      const Polynomial term = Multiply(powers[0][p], powers[1][q]);
      for (int r = 0; r <= kMaxOrder; ++r)
        for (int s = 0; r + s <= kMaxOrder; ++s) g[r][s] += f[p][q] * term[r][s];
    }
  return g;
}

// One pair of SIP polynomials ("A" and "B", or "AP" and "BP"): read, taken to
// the new axes, written back.  False when the header can't grow.
bool MoveDistortion(FITSHeader* header, const char* first, const char* second, const double a[2][2],
                    const double inverse[2][2]) {
  const char* names[2] = {first, second};
  Polynomial f[2] = {ZeroPolynomial(), ZeroPolynomial()};
  int orders[2];
  for (int k = 0; k < 2; ++k) {
    double order;
    if (!ReadReal(*header, std::string(names[k]) + "_ORDER", &order)) return true;
    orders[k] = std::min(static_cast<int>(order), kMaxOrder);
    for (int p = 0; p <= orders[k]; ++p)
      for (int q = 0; p + q <= orders[k]; ++q) f[k][p][q] = RealOr(*header, SipKey(names[k], p, q), 0.0);
  }
  const Polynomial g[2] = {Substitute(f[0], a), Substitute(f[1], a)};
  for (int k = 0; k < 2; ++k) {
    for (int p = 0; p <= kMaxOrder; ++p)
      for (int q = 0; p + q <= kMaxOrder; ++q) RemoveFITSKeyword(*header, SipKey(names[k], p, q).c_str());
    for (int p = 0; p <= orders[k]; ++p)
      for (int q = 0; p + q <= orders[k]; ++q) {
        const double value = inverse[k][0] * g[0][p][q] + inverse[k][1] * g[1][p][q];
        if (value != 0.0 && !WriteReal(header, SipKey(names[k], p, q), value)) return false;
      }
  }
  return true;
}

// The linear part of one description, as whichever form the header uses, times a.
bool MoveMatrix(FITSHeader* header, const std::string& suffix, const double a[2][2]) {
  double m[2][2], moved[2][2];
  const bool hasCD = HasKeyword(*header, Key("CD", 1, 1, suffix)) || HasKeyword(*header, Key("CD", 1, 2, suffix)) ||
                     HasKeyword(*header, Key("CD", 2, 1, suffix)) || HasKeyword(*header, Key("CD", 2, 2, suffix));
  const bool hasPC = HasKeyword(*header, Key("PC", 1, 1, suffix)) || HasKeyword(*header, Key("PC", 1, 2, suffix)) ||
                     HasKeyword(*header, Key("PC", 2, 1, suffix)) || HasKeyword(*header, Key("PC", 2, 2, suffix));
  const char* root = hasCD ? "CD" : "PC";
  if (hasCD || hasPC) {
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) m[i][j] = RealOr(*header, Key(root, i + 1, j + 1, suffix), !hasCD && i == j ? 1.0 : 0.0);
  } else if (HasKeyword(*header, Key("CROTA", 2, suffix))) {
    // CDELT + CROTA2 as the PC matrix it stands for.
    const double rho = RealOr(*header, Key("CROTA", 2, suffix), 0.0) * kRadiansPerDegree;
    const double delta1 = RealOr(*header, Key("CDELT", 1, suffix), 1.0), delta2 = RealOr(*header, Key("CDELT", 2, suffix), 1.0);
    m[0][0] = m[1][1] = std::cos(rho);
    m[0][1] = -std::sin(rho) * delta2 / delta1;
    m[1][0] = std::sin(rho) * delta1 / delta2;
    RemoveFITSKeyword(*header, Key("CROTA", 1, suffix).c_str());
    RemoveFITSKeyword(*header, Key("CROTA", 2, suffix).c_str());
  } else {
    if (a[0][0] == 1.0 && a[0][1] == 0.0 && a[1][0] == 0.0 && a[1][1] == 1.0) return true;
    m[0][0] = m[1][1] = 1.0;
    m[0][1] = m[1][0] = 0.0;
  }
  MultiplyMatrix(m, a, moved);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      if (!WriteReal(header, Key(root, i + 1, j + 1, suffix), moved[i][j])) return false;
  return true;
}

// The suffixes of the descriptions present: "" for the primary, "A".."Z".
std::vector<std::string> DescriptionSuffixes(FITSHeader header) {
  std::vector<std::string> suffixes;
  for (char letter = '@'; letter <= 'Z'; ++letter) {
    const std::string suffix = letter == '@' ? "" : std::string(1, letter);
    for (const char* root : {"CTYPE", "CRPIX", "CRVAL"})
      if (HasKeyword(header, Key(root, 1, suffix)) || HasKeyword(header, Key(root, 2, suffix))) {
        suffixes.push_back(suffix);
        break;
      }
  }
  return suffixes;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Keywords of the celestial description of axes 1 and 2 (any alternate) and of
// the SIP distortion.
bool IsCelestialKeyword(const std::string& keyword) {
  for (const char* root : {"CTYPE", "CRPIX", "CRVAL", "CDELT", "CUNIT", "CROTA", "CRDER", "CSYER"})
    if (StartsWith(keyword, root) && keyword.size() > std::strlen(root) &&
        (keyword[std::strlen(root)] == '1' || keyword[std::strlen(root)] == '2'))
      return true;
  for (const char* prefix : {"CD1_", "CD2_", "PC1_", "PC2_", "PV1_", "PV2_", "PS1_", "PS2_", "LONPOLE", "LATPOLE",
                             "WCSAXES", "WCSNAME", "RADESYS", "RADECSYS", "EQUINOX"})
    if (StartsWith(keyword, prefix)) return true;
  for (const char* prefix : {"A_", "B_", "AP_", "BP_"})
    if (StartsWith(keyword, prefix)) {
      const std::string rest = keyword.substr(std::strlen(prefix));
      if (rest == "ORDER" || rest == "DMAX" || (!rest.empty() && rest[0] >= '0' && rest[0] <= '9')) return true;
    }
  return false;
}

std::string CardKeyword(const char* card) {
  std::string keyword(card, strnlen(card, 8));
  while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
  return keyword;
}

// Removes the celestial keywords; true when there were any.
bool RemoveCelestialKeywords(FITSHeader header) {
  std::vector<std::string> found;
  for (int32_t i = 0; FITSCard card = GetFITSCard(header, i); ++i) {
    const std::string keyword = CardKeyword(card);
    if (IsCelestialKeyword(keyword)) found.push_back(keyword);
  }
  for (const std::string& keyword : found) RemoveFITSKeyword(header, keyword.c_str());
  return !found.empty();
}

bool MoveDescriptions(FITSHeader* header, const PixelMap& map, const double inverse[2][2]) {
  const auto& a = map.matrix;
  // c = offset + 1 - A (1, 1): the step's map in FITS pixel coordinates.
  const double c[2] = {map.offset[0] + 1.0 - a[0][0] - a[0][1], map.offset[1] + 1.0 - a[1][0] - a[1][1]};
  for (const std::string& suffix : DescriptionSuffixes(*header)) {
    const double before[2] = {RealOr(*header, Key("CRPIX", 1, suffix), 0.0) - c[0],
                              RealOr(*header, Key("CRPIX", 2, suffix), 0.0) - c[1]};
    for (int i = 0; i < 2; ++i)
      if (!WriteReal(header, Key("CRPIX", i + 1, suffix), inverse[i][0] * before[0] + inverse[i][1] * before[1]))
        return false;
    if (!MoveMatrix(header, suffix, a)) return false;
  }
  return MoveDistortion(header, "A", "B", a, inverse) && MoveDistortion(header, "AP", "BP", a, inverse);
}

}  // namespace

PixelMap FlipPixelMap(int32_t columns, int32_t rows, bool horizontal) {
  if (horizontal) return {{{-1, 0}, {0, 1}}, {columns - 1.0, 0}};
  return {{{1, 0}, {0, -1}}, {0, rows - 1.0}};
}

PixelMap TrimPixelMap(int32_t left, int32_t top) { return {{{1, 0}, {0, 1}}, {double(left), double(top)}}; }

PixelMap ShiftPixelMap(double right, double down) { return {{{1, 0}, {0, 1}}, {-right, -down}}; }

PixelMap ScalePixelMap(double horizontal, double vertical) {
  return {{{1.0 / horizontal, 0}, {0, 1.0 / vertical}}, {0, 0}};
}

PixelMap QuarterTurnPixelMap(int32_t columns, int32_t rows, int turns) {
  const double right = columns - 1.0, bottom = rows - 1.0;
  switch (turns) {
    case 1: return {{{0, -1}, {1, 0}}, {right, 0}};  // new (i, j) shows old (W-1-j, i)
    case 2: return {{{-1, 0}, {0, -1}}, {right, bottom}};
    case 3: return {{{0, 1}, {-1, 0}}, {0, bottom}};  // new (i, j) shows old (j, H-1-i)
    default: return {{{1, 0}, {0, 1}}, {0, 0}};
  }
}

PixelMap RotationPixelMap(double cosine, double sine, double minX, double maxY) {
  // Result (i, j) reads (u, v) = ((minX + i) c + (maxY - j) s, (minX + i) s - (maxY - j) c).
  return {{{cosine, -sine}, {sine, cosine}}, {minX * cosine + maxY * sine, minX * sine - maxY * cosine}};
}

PixelMap AlignmentPixelMap(const double matrix[3][2]) {
  return {{{matrix[0][0], matrix[1][0]}, {matrix[0][1], matrix[1][1]}}, {matrix[2][0], matrix[2][1]}};
}

bool MoveWorldCoordinates(FITSHeader* header, const PixelMap& map) {
  if (DescriptionSuffixes(*header).empty()) return false;
  double inverse[2][2];
  if (!Invert(map.matrix, inverse)) {
    DropWorldCoordinates(header, "the step has no inverse map");
    return false;
  }
  FITSHeader moved = CopyFITSHeader(*header);
  if (moved && MoveDescriptions(&moved, map, inverse)) {
    FreeFITSHeader(*header);
    *header = moved;
    return true;
  }
  // Coordinates that can't be kept true are taken away rather than left wrong.
  FreeFITSHeader(moved);
  RemoveCelestialKeywords(*header);
  return false;
}

void DropWorldCoordinates(FITSHeader* header, const char* why) {
  if (!RemoveCelestialKeywords(*header)) return;
  int32_t end = 0;
  if (!FindFITSCard(*header, "END     ", &end)) end = LastUsedFITSCard(*header) + 1;
  char note[96];
  std::snprintf(note, sizeof note, "HISTORY Sky coordinates removed: %s", why);
  if (InsertBlankFITSCard(header, end)) SetFITSCard(header, end, note);
}

}  // namespace quillet
