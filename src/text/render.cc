/*
 * Finishes rendered text by aligning its columns and closing the last line. The rvalue overload
 * asks needsAligning first and moves the string through when there is nothing to align; otherwise
 * it goes by way of the view overload, which builds a new string.
 */
#include "text/render.h"

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/tabwriter.h"

namespace klumo::text {

namespace {

std::string endLine(std::string out) {
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  return out;
}

}  // namespace

std::string renderIdent(std::string_view expanded) { return endLine(alignColumns(expanded)); }

std::string renderIdent(std::string&& expanded) {
  if (needsAligning(expanded)) return renderIdent(std::string_view(expanded));
  return endLine(std::move(expanded));
}

bool needsAligning(std::string_view s) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Listings of many megabytes are checked sixteen bytes at a time.
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i vtab = _mm_set1_epi8('\v');
  const __m128i feed = _mm_set1_epi8('\f');
  // Runs only while sixteen bytes remain, so no load reads past the end; of 40 bytes, the last 8
  // go to the loop below.
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, vtab)),
                                     _mm_cmpeq_epi8(v, feed));
    if (_mm_movemask_epi8(hit) != 0) return true;
  }
#endif
  for (; i < s.size(); ++i) {
    if (s[i] == '\t' || s[i] == '\v' || s[i] == '\f') return true;
  }
  return false;
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  // The search from the back must succeed, as b already found a byte to keep.
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

}  // namespace klumo::text
