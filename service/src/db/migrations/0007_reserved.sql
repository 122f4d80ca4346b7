-- Reserved: number 7 belongs to the deals area, which lands on its own branch. This
-- file only keeps the numbers without a gap until then; delete it when that migration
-- arrives.
SELECT 1;
