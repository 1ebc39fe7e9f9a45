# The corpus modules the render speed scripts time, and where the corpus is (sourced).
corpus=${HB_CORPUS_DIR:-$top/../shared/corpus}
modules=(
  "mk_effects/mod.sad-song"
  "mk_effects/nebulos.mod"
  "mk_effects/condom_corruption.mod"
  "chn68/SECTOR.MOD"
  "chn68/CREWCOMM.MOD"
  "flt4/Tinytune.mod"
)
