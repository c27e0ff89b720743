// The one rule of the painter's choosers (a cursor motion, the form of a
// run, a scroll, an erase, the next pen pass): of the candidates offered one
// after another, the cheapest is kept, and of equally cheap ones the first.
// A chooser offers its candidates in the order it prefers them.
#pragma once

#include <cstddef>

template <typename Choice>
struct Cheapest {
    Choice choice{};
    std::size_t cost = 0;
    bool found = false;

    void offer(const Choice& candidate, std::size_t candidate_cost) {
        if (found && candidate_cost >= cost) return;
        choice = candidate;
        cost = candidate_cost;
        found = true;
    }
};
