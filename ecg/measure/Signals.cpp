// The moving average, the median and the leads as doubles the measuring steps share.
#include "measure/Signals.h"

namespace qelecg::measure {

// Running sums make each mean one subtraction, whatever the width: sum[i] holds the total of the
// first i samples. The width must be at least 1, as 0 leaves nothing to divide by.
Signal MovingAverage(const Signal& x, int width) {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(x.size());
    std::vector<double> sum(x.size() + 1, 0.0);
    for (std::ptrdiff_t i = 0; i < n; ++i) sum[i + 1] = sum[i] + x[i];
    Signal y(x.size());
    // An even width reaches one further back: 4 takes two samples before and one after, 5 takes
    // two on each side.
    const std::ptrdiff_t left = width / 2, right = width - 1 - width / 2;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const std::ptrdiff_t a = std::max<std::ptrdiff_t>(0, i - left);
        const std::ptrdiff_t b = std::min<std::ptrdiff_t>(n, i + right + 1);
        y[i] = (sum[b] - sum[a]) / static_cast<double>(b - a);
    }
    return y;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    double m = v[mid];
    // After nth_element no value before `mid` exceeds v[mid], so the lower middle is their
    // largest: 4, 1, 3, 2 gives 3 and 2, hence 2.5.
    if (v.size() % 2 == 0) m = (m + *std::max_element(v.begin(), v.begin() + mid)) / 2;
    return m;
}

std::array<Signal, kStandardLeads> ToSignals(const Leads& leads) {
    std::array<Signal, kStandardLeads> x;
    for (int k = 0; k < kStandardLeads; ++k) x[k].assign(leads[k].begin(), leads[k].end());
    return x;
}

}  // namespace qelecg::measure
