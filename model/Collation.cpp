#include "Collation.h"

namespace {

// Primary weight of a byte: punctuation and controls, then digits, then letters without
// regard to case, then everything from 128 up (UTF-8 sequences) in byte order.
int PrimaryWeight(unsigned char C) {
    if (C >= 'a' && C <= 'z')
        return 512 + (C - 'a');
    if (C >= 'A' && C <= 'Z')
        return 512 + (C - 'A');
    if (C >= '0' && C <= '9')
        return 256 + (C - '0');
    if (C >= 128)
        return 1024 + C;
    return C;
}

bool IsUpper(unsigned char C) { return C >= 'A' && C <= 'Z'; }
bool IsLower(unsigned char C) { return C >= 'a' && C <= 'z'; }

} // namespace

int CompareStr(std::string_view A, std::string_view B) {
    const size_t N = A.size() < B.size() ? A.size() : B.size();
    for (size_t I = 0; I < N; ++I) {
        const int WA = PrimaryWeight(static_cast<unsigned char>(A[I]));
        const int WB = PrimaryWeight(static_cast<unsigned char>(B[I]));
        if (WA != WB)
            return WA < WB ? -1 : 1;
    }
    if (A.size() != B.size())
        return A.size() < B.size() ? -1 : 1;
    // Same letters: the first difference of case decides, lower case first.
    for (size_t I = 0; I < N; ++I) {
        const unsigned char CA = static_cast<unsigned char>(A[I]);
        const unsigned char CB = static_cast<unsigned char>(B[I]);
        if (IsLower(CA) && IsUpper(CB))
            return -1;
        if (IsUpper(CA) && IsLower(CB))
            return 1;
    }
    return A.compare(B) < 0 ? -1 : (A == B ? 0 : 1);
}
