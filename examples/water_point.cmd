STAT
TOT
PT


5.3785 5.2929 5.0

water_incl_point.txt
INCL END
