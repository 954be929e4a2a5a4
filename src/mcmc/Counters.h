/*
 * Keeps two pairs of proposal and acceptance counts that rise together but are cleared separately,
 * so an acceptance rate can be read for the whole phase or for the stretch since the last zeroing.
 */
#ifndef VANTREL_MCMC_COUNTERS_H
#define VANTREL_MCMC_COUNTERS_H

// Proposal and acceptance counts of one move: over the whole phase and since
// the last calibration.
class Counters {
public:
  Counters() = default;
  Counters(const Counters&) = default;
  Counters& operator=(const Counters&) = default;
  virtual ~Counters() = default;

  void update(bool accepted) {
    ++_totalProposals;
    ++_recentProposals;
    if (accepted) {
      ++_totalAcceptances;
      ++_recentAcceptances;
    }
  }
  // 0 / 0 (not a number) before any proposal.
  double getTotalAccRate() const {
    return static_cast<double>(_totalAcceptances) / static_cast<double>(_totalProposals);
  }
  // Not a number again right after zeroCounters, until the next update.
  double getLastAccRate() const {
    return static_cast<double>(_recentAcceptances) / static_cast<double>(_recentProposals);
  }
  // Leaves the totals alone: after 50 acceptances in 200 proposals, zeroing and then 4 in 10 give
  // a recent rate of 0.4 and a total of 54 / 210.
  void zeroCounters() {
    _recentProposals = 0;
    _recentAcceptances = 0;
  }
  void resetCounters() {
    _totalProposals = 0;
    _totalAcceptances = 0;
    zeroCounters();
  }

  int getTotalProposals() const { return _totalProposals; }
  int getTotalAcceptances() const { return _totalAcceptances; }
  int getRecentProposals() const { return _recentProposals; }
  int getRecentAcceptances() const { return _recentAcceptances; }

private:
  int _totalProposals = 0;
  int _totalAcceptances = 0;
  int _recentProposals = 0;
  int _recentAcceptances = 0;
};

#endif
