// Each test works in a fresh folder of its own, as lumpix works in the current one.
#pragma once
#include "fixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class in_scratch_folder : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lumpix-test-XXXXXX";
        folder_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(folder_);
    }
    static void put(const std::string& name, const fixtures::bytes& data) {
        fixtures::write_file(name, data);
    }
    static fixtures::bytes get(const std::string& name) { return fixtures::read_file(name); }
    // Files in the folder, to see that nothing was left behind.
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(".")) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::string folder_;
    std::filesystem::path old_;
};
