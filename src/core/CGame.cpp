/*
 * Holds the state and default behaviour shared by the games. The constructor wires in the host,
 * logs and config, and AdoptModule fills the fields a module supplies. SaveTurn keeps two
 * generations of player back-ups, and GameStats writes every player's records to a score store.
 */
#include "core/CGame.h"

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "core/GameModule.h"

CGame::CGame(IGameHost& display, std::string gameChoice, int nbplayers_, GameOptions opts, CConfig& config,
             CLogs& logs)
    : Display(display),
      Logs(logs),
      Config(config),
      GameChoice(std::move(gameChoice)),
      nbplayers(nbplayers_),
      GameOpts(std::move(opts)),
      ScoreMap(config.DefaultScoreMap) {}

// The first call finds no back-up, notes that in the recap and leaves PreviousBackUpPlayer empty.
// PlayerList assignment clones each record, so later play does not alter the saved copies.
void CGame::SaveTurn(const PlayerList& players) {
    if (BackUpPlayer)
        PreviousBackUpPlayer = *BackUpPlayer;
    else
        TxtRecap += "No previous turn to backup.\n";
    BackUpPlayer = players;
    TxtRecap += "Score Backup.\n";
}

RandomValue CGame::GetRandom(PlayerList&, int, int, int) { return RandomValue(); }
void CGame::SetRandom(PlayerList&, int, int, int, const RandomValue&) {}
void CGame::CheckHandicap(PlayerList&) {}

bool CGame::GameStats(const PlayerList& players, int /*actualround*/, IScoreStore* store) {
    if (store == nullptr) return true;
    const std::string options = OptionsText(GameOpts);
    std::vector<ScoreRow> rows;
    // Rows go record by record, with every player under each record. Two records and three players
    // give six rows, and a stat a player lacks is stored as "0".
    for (const auto& [record, order] : GameRecords) {
        for (const CPlayer& p : players) {
            const Value* v = p.Stats.Find(record);
            rows.push_back({GameChoice, options, record, v ? TextOf(*v) : std::string("0"), p.PlayerName});
        }
    }
    if (!store->AddScores(rows)) {
        Logs.Log("ERROR", "Error inserting data into local database");
        return false;
    }
    return true;
}

void CGame::AdoptModule(const GameModule& module) {
    GameRecords = module.GameRecords;
    nbdarts = module.nbdarts;
    GameLogo = module.GameLogo;
    Headers = module.Headers;
}
