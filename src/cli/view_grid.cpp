#include "cli/view_grid.h"

namespace cli::grid {

page page_for(std::size_t, int, int) { return {}; }

void keep_in_view(page& p, std::size_t chosen) { p.first = chosen; }

bool move(std::size_t&, int, std::size_t, const page&) { return false; }

picture::image draw(const std::vector<thumb>&, const page&, std::size_t,
                    const colour::shrink_rules&) {
    picture::image im;
    picture::resize(im, 1, 1);
    return im;
}

} // namespace cli::grid
