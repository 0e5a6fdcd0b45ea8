#pragma once
// Plain records the app keeps in its data folder between runs (what waits
// for a read, the promo code a session holds): a JSON list under one
// defaults key, written whole after each change.
#include <string>

#include <nlohmann/json.hpp>

#include "backend/AppState.h"

namespace trevalyne {

// The records of one kind in memory (main thread only): read by `load` at
// first use, forgotten with the app's state (as at a new start of the app)
// and read again at the next use.
template <class State, class Load>
State& keptState(Load load) {
    struct Kept {
        State state;
        bool loaded = false;
    };
    static Kept* kept = [] {
        auto* made = new Kept();
        addAppStateResetHook([made] { *made = Kept(); });
        return made;
    }();
    if (!kept->loaded) {
        kept->loaded = true;
        load(kept->state);
    }
    return kept->state;
}

// The list stored under `key`; an empty list when there is none, or when
// what is there cannot be read (a spoilt file never stops the app).
nlohmann::json keptRecords(const std::string& key);
// Whether what is stored under `key` reads as a list (nothing stored does).
bool keptRecordsReadable(const std::string& key);
// Stores `list` under `key`; an empty list removes the key. False when the
// data folder did not take it (the records still hold in memory).
bool keepRecords(const std::string& key, const nlohmann::json& list);

}  // namespace trevalyne
